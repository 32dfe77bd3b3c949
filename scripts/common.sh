# shellcheck shell=bash
# Shared by the project's scripts: the source folder, the job count, a configure+build
# and the handling of a wrong command line.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)

# build_tree DIR [CMAKE_ARGS...]: configures (once) and builds DIR.
build_tree() {
    local dir=$1
    shift
    cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
    cmake --build "$dir" -j "$jobs" -- --no-print-directory
}

# usage_error MESSAGE: says what is wrong with the command line, then the calling
# script's usage (its `usage` function), both on standard error, and exits with 2.
usage_error() {
    echo "scripts/$(basename "$0"): $1" >&2
    usage >&2
    exit 2
}
