#!/usr/bin/env bash
# Usage: script_arguments_test.sh SCRIPTS_DIR
# Every script answers --help with its usage on standard output and status 0, refuses a
# wrong command line with a message and the usage on standard error and status 2, and
# does either before it installs or builds anything. A command line that is right gets
# as far as the bootstrap, which in the copies made here only reports that it ran.
set -uo pipefail
unset BENCH_REPETITIONS BENCH_MESSAGES BENCH_KEYWORDS BENCH_FILTER
scripts=$1
sandbox=$(mktemp -d)
trap 'rm -rf "$sandbox"' EXIT
mkdir "$sandbox/scripts"
cp "$scripts"/{common.sh,test,fuzz,bench,demo,screenshot} "$sandbox/scripts/"
bootstrap_ran=97
printf '#!/usr/bin/env bash\necho "bootstrap ran" >&2\nexit %d\n' $bootstrap_ran \
    >"$sandbox/scripts/bootstrap"
chmod +x "$sandbox/scripts"/*

failures=0
# expect STATUS [ENV=VALUE...] SCRIPT [ARGUMENTS...]
expect() {
    local status=$1
    shift
    local environment=()
    while [[ "$1" == *=* ]]; do
        environment+=("$1")
        shift
    done
    local script=$1
    shift
    local out err actual
    out=$(cd "$sandbox" && env "${environment[@]}" timeout 10 bash "scripts/$script" "$@" \
        2>"$sandbox/stderr" </dev/null)
    actual=$?
    err=$(<"$sandbox/stderr")
    local what="${environment[*]} scripts/$script $*"
    local problem=""
    if [[ $actual -ne $status ]]; then
        problem="exit status $actual, expected $status"
    elif [[ $status -eq 0 ]]; then
        [[ "$out" == "Usage: scripts/$script"* ]] || problem="no usage on standard output"
        [[ -z "$err" ]] || problem="standard error is not empty"
    elif [[ $status -eq 2 ]]; then
        [[ "$err" == "scripts/$script: "*$'\n'"Usage: scripts/$script"* ]] ||
            problem="no message followed by the usage on standard error"
        [[ -z "$out" ]] || problem="standard output is not empty"
    fi
    if [[ -n "$problem" ]]; then
        echo "FAIL: $what: $problem"
        echo "  standard output: $out"
        echo "  standard error: $err"
        failures=$((failures + 1))
    else
        echo "ok: $what (status $actual)"
    fi
}

for script in test fuzz bench demo screenshot; do
    expect 0 "$script" --help
    expect 0 "$script" -h
    expect 2 "$script" --quik
done

expect $bootstrap_ran test
expect $bootstrap_ran test --quick
expect 2 test --quick extra
expect 2 test quick

expect $bootstrap_ran fuzz
expect $bootstrap_ran fuzz 5
expect 2 fuzz 0
expect 2 fuzz 000
expect 2 fuzz 1m
expect 2 fuzz -5
expect 2 fuzz 5 10
expect $bootstrap_ran fuzz --jobs 1
expect $bootstrap_ran fuzz --jobs 01 5
expect $bootstrap_ran fuzz 5 --jobs 1
expect 2 fuzz --jobs
expect 2 fuzz --jobs 0
expect 2 fuzz --jobs two
expect 2 fuzz --jobs -1
expect 2 fuzz --jobs 1 5 10
# No machine has the memory for the limits of this many workers.
expect 2 fuzz --jobs 100000
expect 2 fuzz --jobs 99999999999999999999

expect $bootstrap_ran bench
expect $bootstrap_ran bench --profile table.md
expect $bootstrap_ran bench table.md --profile
expect 2 bench one.md two.md
expect 2 BENCH_REPETITIONS=many bench
expect 2 BENCH_MESSAGES=0 bench
expect 2 BENCH_MESSAGES=-1 bench
expect 2 BENCH_KEYWORDS=2 bench
expect 2 BENCH_KEYWORDS=many bench
expect $bootstrap_ran BENCH_KEYWORDS=3 bench

expect $bootstrap_ran demo
expect 2 demo extra
expect $bootstrap_ran demo --server-only
expect $bootstrap_ran demo --server-only --port 5300
expect $bootstrap_ran demo --port 65535 --server-only
expect 2 demo --port 5300
expect 2 demo --server-only --port
expect 2 demo --server-only --port 0
expect 2 demo --server-only --port 65536
expect 2 demo --server-only --port 5222x

expect $bootstrap_ran screenshot
expect $bootstrap_ran screenshot picture.png
expect 2 screenshot one.png two.png

[[ $failures -eq 0 ]] || { echo "$failures case(s) failed"; exit 1; }
