#!/usr/bin/env bash
# Usage: bootstrap_test.sh SCRIPTS_DIR
# Runs scripts/bootstrap with stand-ins for the system's tools (id, sudo, dpkg-query,
# apt-get) as the only commands on its PATH, so that nothing is ever installed. Checks
# who installs the missing packages: root with apt-get, a user with sudo that needs no
# password through it, and anyone else is told the one command to run as root and gets
# status 1, never sudo's own complaint.
set -uo pipefail
bootstrap=$1/bootstrap
bash=$(command -v bash)
sandbox=$(mktemp -d)
trap 'rm -rf "$sandbox"' EXIT
tools=$sandbox/tools
mkdir "$tools"
ln -s "$(command -v env)" "$tools/env"
ln -s "$(type -P true)" "$tools/true"
ln -s "$(type -P cat)" "$tools/cat"

# The stand-ins append what they were asked to the file $CALLS. sudo, like the real one,
# passes on no environment but its own.
stand_in() {
    printf '#!%s\n%s\n' "$bash" "$2" >"$tools/$1"
    chmod +x "$tools/$1"
}
stand_in id 'echo "${FAKE_UID:-1000}"'
stand_in dpkg-query '
package=${*: -1}
[[ " ${FAKE_MISSING:-} " == *" $package "* ]] || printf "install ok installed"'
stand_in apt-get 'echo "apt-get $* (frontend ${DEBIAN_FRONTEND:-unset})" >>"$CALLS"'
sudo_with_password='
echo "sudo $*" >>"$CALLS"
[[ "$1" == -n ]] && { echo "sudo: a password is required" >&2; exit 1; }
exec "$@"'
sudo_without_password='
echo "sudo $*" >>"$CALLS"
[[ "$1" == -n ]] && shift
exec env -i PATH="$PATH" CALLS="$CALLS" "$@"'
calls=$sandbox/calls

failures=0
# check NAME STATUS CALLS STDERR [ENV=VALUE...] [-- ARGUMENTS...]: CALLS (the tools' calls,
# one a line) and a part of standard error STDERR are patterns.
check() {
    local name=$1 status=$2 expected_calls=$3 stderr_part=$4
    shift 4
    local environment=() arguments=()
    while [[ $# -gt 0 && "$1" != -- ]]; do
        environment+=("$1")
        shift
    done
    [[ $# -gt 0 ]] && shift && arguments=("$@")
    : >"$calls"
    env -i PATH="$tools" CALLS="$calls" "${environment[@]}" "$bash" "$bootstrap" "${arguments[@]}" \
        >"$sandbox/stdout" 2>"$sandbox/stderr" </dev/null
    local actual=$? problem=""
    local made_calls
    made_calls=$(<"$calls")
    local err
    err=$(<"$sandbox/stderr")
    if [[ $actual -ne $status ]]; then
        problem="exit status $actual, expected $status"
    elif [[ "$made_calls" != $expected_calls ]]; then
        problem="calls were:"$'\n'"$made_calls"$'\n'"expected:"$'\n'"$expected_calls"
    elif [[ "$err" != *$stderr_part* ]]; then
        problem="standard error lacks: $stderr_part"
    elif [[ "$err" == *"command not found"* || "$err" == *"password is required"* ]]; then
        problem="another tool's complaint reached standard error"
    fi
    if [[ -n "$problem" ]]; then
        echo "FAIL: $name: $problem"
        echo "  standard error: $err"
        failures=$((failures + 1))
    else
        echo "ok: $name"
    fi
}

rm -f "$tools/sudo"
check "--help installs nothing" 0 "" "" FAKE_UID=0 FAKE_MISSING=cmake -- --help
check "an option is no package name" 2 "" "Usage: scripts/bootstrap" FAKE_UID=0 FAKE_MISSING=cmake -- --quik
check "nothing missing: nothing run" 0 "" "" FAKE_MISSING=
check "nothing missing as root: nothing run" 0 "" "" FAKE_UID=0 FAKE_MISSING=
check "a user without sudo is told the command" 1 "" \
    "apt-get update && apt-get install --no-install-recommends llvm kestrix-extra" \
    FAKE_MISSING="llvm kestrix-extra" -- kestrix-extra
check "the command for root also stops the XMPP server the prosody package starts" 1 "" \
    "apt-get install --no-install-recommends llvm prosody && systemctl disable --now prosody" \
    FAKE_MISSING="llvm prosody"
check "root installs with apt-get" 0 \
    "apt-get update* (frontend noninteractive)
apt-get install -y * --no-install-recommends llvm (frontend noninteractive)" \
    "bootstrap: installing with apt-get*: llvm" FAKE_UID=0 FAKE_MISSING=llvm

stand_in sudo "$sudo_with_password"
check "sudo that asks a password is not used" 1 "sudo -n true" \
    "apt-get update && apt-get install --no-install-recommends cmake" FAKE_MISSING=cmake

stand_in sudo "$sudo_without_password"
check "sudo without a password installs" 0 \
    "sudo -n true
sudo * apt-get update*
apt-get update* (frontend noninteractive)
sudo * apt-get install *
apt-get install -y * --no-install-recommends cmake (frontend noninteractive)" \
    "bootstrap: installing with apt-get*: cmake" FAKE_MISSING=cmake

[[ $failures -eq 0 ]] || { echo "$failures case(s) failed"; exit 1; }
