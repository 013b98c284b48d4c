#!/usr/bin/env bash
# Builds everything and runs every test. With --sanitize LIST (address,undefined
# or thread) it builds and tests in a separate folder with those sanitizers.
# With CI set in the environment, compiler warnings are errors.
set -euo pipefail
cd "$(dirname "$0")/.."
sanitize=""
filter=""
while [ $# -gt 0 ]; do
    case "$1" in
        --sanitize) sanitize="$2"; shift 2 ;;
        --filter) filter="$2"; shift 2 ;;
        *) echo "usage: $0 [--sanitize LIST] [--filter REGEX]" >&2; exit 2 ;;
    esac
done
bash scripts/deps.sh
dir=build/test
type=RelWithDebInfo
if [ -n "$sanitize" ]; then
    dir="build/sanitize-${sanitize//,/-}"
    type=Debug
fi
werror=OFF
[ -n "${CI:-}" ] && werror=ON
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=$type -DZELMAR_SANITIZE="$sanitize" -DZELMAR_WERROR=$werror >/dev/null
cmake --build "$dir"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
args=(--test-dir "$dir" -j "$(nproc)" --output-on-failure --no-tests=error)
[ -n "$filter" ] && args+=(-R "$filter")
ctest "${args[@]}"
