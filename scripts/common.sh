# Shared by the project's scripts: the source folder, the job count and a configure+build.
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
