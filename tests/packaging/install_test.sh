#!/usr/bin/env bash
# Usage: install_test.sh BUILD_DIR SOURCE_DIR
# Installs the build tree into a throw-away DESTDIR under the prefix /usr/local and checks
# what lands there: the files each in its place and nothing else, the installed vesk-host
# finding its plug-in and libraries under the prefix alone (info, and the basics example
# replayed to its expected output from the installed examples), the unit passing
# `systemd-analyze verify`, the system user's sysusers.d line, and the logrotate snippet
# rotating a log that a writer keeps appending to, run by hand on a copy that points to a
# throw-away folder.
set -uo pipefail
build=$1
source=$2
sandbox=$(mktemp -d)
trap 'rm -rf "$sandbox"' EXIT
dest=$sandbox/dest
prefix=/usr/local
root=$dest$prefix

failures=0
fail() {
    echo "FAIL: $1"
    failures=$((failures + 1))
}
ok() { echo "ok: $1"; }

if ! DESTDIR=$dest cmake --install "$build" --prefix "$prefix" >"$sandbox/install.out" 2>&1; then
    cat "$sandbox/install.out"
    echo "FAIL: cmake --install"
    exit 1
fi

# The layout, and that nothing else was installed (no SDK headers or libraries for
# building against).
expected=(
    "$prefix/bin/vesk-host"
    "$prefix/bin/vesk-settings"
    "$prefix/lib/kestrix/KestrixPlugin.zqx"
    "$prefix/lib/kestrix/libvesk_data.so"
    "$prefix/lib/kestrix/libvesk_plugin.so"
    "$prefix/lib/kestrix/libvesk_xml.so"
    "$prefix/lib/systemd/system/kestrix-guard@.service"
    "$prefix/lib/sysusers.d/kestrix-guard.conf"
    "$prefix/share/doc/kestrix/README.md"
    "$prefix/share/doc/kestrix/examples/basics.jsonl"
    "$prefix/share/doc/kestrix/examples/live/prosody.cfg.lua"
    "/etc/logrotate.d/kestrix-guard"
)
for file in "${expected[@]}"; do
    [[ -f "$dest$file" ]] && ok "installed $file" || fail "missing $file"
done
unexpected=$(cd "$dest" && find . -type f ! -path "./usr/local/share/doc/kestrix/examples/*" |
    sed 's|^\.||' | sort | grep -vxF -f <(printf '%s\n' "${expected[@]}"))
[[ -z "$unexpected" ]] && ok "nothing else installed" || fail "also installed: $unexpected"

# From a folder of its own, so that the plug-in's log lands there.
work=$sandbox/work
mkdir "$work"
host=$root/bin/vesk-host
info=$(cd "$work" && "$host" info 2>&1)
[[ $? -eq 0 && "$info" == *"name:              KestrixPlugin"* ]] && ok "installed vesk-host info" ||
    fail "installed vesk-host info: $info"
# Every library comes from under the prefix, none from the build tree.
libraries=$(ldd "$host" "$root/lib/kestrix/KestrixPlugin.zqx")
[[ "$libraries" != *"$build"* && "$libraries" == *"$root/bin/../lib/kestrix/libvesk_plugin.so"* ]] &&
    ok "libraries under the prefix" || fail "libraries: $libraries"
examples=$root/share/doc/kestrix/examples
(cd "$work" && "$host" run --settings "$examples/basics.settings.json" "$examples/basics.jsonl" \
    >"$sandbox/replay.out" 2>"$sandbox/replay.err")
status=$?
if [[ $status -eq 0 ]] && cmp -s "$sandbox/replay.out" "$source/examples/expected/basics.txt"; then
    ok "the installed example replays to its expected output"
else
    fail "replay from the prefix (status $status): $(head -c 2000 "$sandbox/replay.out" "$sandbox/replay.err")"
fi
[[ -s "$work/krx_log.txt" ]] && ok "the plug-in's log in the working folder" ||
    fail "no krx_log.txt in the working folder"

# The unit as installed, its vesk-host looked for under DESTDIR (verify checks that the
# command exists). verify needs no running service manager; it prints every problem it
# finds, even those it does not count as errors.
unit=$root/lib/systemd/system/kestrix-guard@.service
grep -qxF "ExecStart=$prefix/bin/vesk-host connect --account /etc/kestrix/%i/account.json --settings /etc/kestrix/%i/settings.json --state %S/kestrix-guard/%i/kestrix-state.json" "$unit" &&
    ok "the unit runs the installed vesk-host" || fail "ExecStart: $(grep ExecStart= "$unit")"
mkdir "$sandbox/units"
sed "s|^ExecStart=$prefix/|ExecStart=$root/|" "$unit" >"$sandbox/units/kestrix-guard@.service"
verified=$(systemd-analyze verify "$sandbox/units/kestrix-guard@.service" 2>&1)
status=$?
[[ $status -eq 0 && -z "$verified" ]] && ok "systemd-analyze verify" ||
    fail "systemd-analyze verify (status $status): $verified"
for directive in Type=notify User=kestrix-guard StateDirectory=kestrix-guard/%i \
    WorkingDirectory=%S/kestrix-guard/%i NoNewPrivileges=yes ProtectSystem=strict \
    ProtectHome=yes PrivateTmp=yes "RestrictAddressFamilies=AF_INET AF_INET6 AF_UNIX AF_NETLINK" \
    Restart=on-failure "RestartPreventExitStatus=1 2" 'ExecReload=/bin/kill -HUP $MAINPID'; do
    grep -qxF "$directive" "$unit" || fail "the unit lacks $directive"
done
users=$(systemd-sysusers --dry-run "$root/lib/sysusers.d/kestrix-guard.conf" 2>&1)
[[ "$users" == *"kestrix-guard"* || -z "$users" ]] && ok "systemd-sysusers reads the user" ||
    fail "systemd-sysusers: $users"

# The rotation snippet on a copy that names a throw-away state folder and this user. A
# writer holds krx_log.txt open for appending, as the bot does, across two rotations.
state=$sandbox/state
mkdir -p "$state/lobby"
sed -e "s|^/var/lib/kestrix-guard/|$state/|" \
    -e "s|^    su kestrix-guard kestrix-guard|    su $(id -un) $(id -gn)|" \
    "$dest/etc/logrotate.d/kestrix-guard" >"$sandbox/logrotate.conf"
log=$state/lobby/krx_log.txt
exec 3>>"$log"
echo "first line" >&3
echo "second line" >&3
rotate() { logrotate -f -s "$sandbox/logrotate.status" "$sandbox/logrotate.conf" 2>&1; }
rotated=$(rotate)
[[ $? -eq 0 ]] || fail "logrotate: $rotated"
echo "after the first rotation" >&3
rotated=$(rotate)
[[ $? -eq 0 ]] || fail "logrotate: $rotated"
echo "after the second rotation" >&3
exec 3>&-
[[ "$(cat "$log")" == "after the second rotation" ]] && ok "the log goes on in place" ||
    fail "the log after two rotations: $(od -c "$log" | head -5)"
[[ "$(cat "$log.1" 2>/dev/null)" == "after the first rotation" ]] &&
    ok "the latest rotation kept, not yet compressed" || fail "$log.1: $(ls "$state/lobby")"
[[ "$(gzip -dc "$log.2.gz" 2>/dev/null)" == $'first line\nsecond line' ]] &&
    ok "the one before compressed" || fail "$log.2.gz: $(ls "$state/lobby")"

[[ $failures -eq 0 ]] || { echo "$failures check(s) failed"; exit 1; }
