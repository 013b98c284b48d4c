#!/usr/bin/env bash
# Runs the suites on a crowded machine, to catch a test that counts on timing
# before CI does: each suite program in turn as COPIES copies at once (64
# unless -j or STRESS_COPIES says otherwise), every copy going through every
# test of its suite one process per test, as ctest runs them. Prints each test
# that failed with how many of its runs did, and a summary line; exits non-zero
# on any failure. The output of every failed run is kept in build/test/stress.
# Uses the build that scripts/test.sh makes (build/test), brought up to date
# first, in the same environment.
#
#   bash scripts/stress-tests.sh [-j COPIES] [--filter REGEX]
set -euo pipefail
cd "$(dirname "$0")/.."
copies=${STRESS_COPIES:-64}
filter=""
while [ $# -gt 0 ]; do
    case "$1" in
        -j) copies="$2"; shift 2 ;;
        --filter) filter="$2"; shift 2 ;;
        *) echo "usage: $0 [-j COPIES] [--filter REGEX]" >&2; exit 2 ;;
    esac
done
if ! [[ $copies =~ ^[1-9][0-9]*$ ]]; then
    echo "stress-tests: COPIES must be a positive number, not '$copies'" >&2
    exit 2
fi
dir=build/test
if [ ! -f "$dir/CMakeCache.txt" ]; then
    echo "stress-tests: no build in $dir; run 'bash scripts/test.sh' first" >&2
    exit 2
fi
if ! build_log=$(cmake --build "$dir" 2>&1); then
    echo "$build_log" >&2
    exit 1
fi
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

out="$dir/stress"
rm -rf "$out"
mkdir -p "$out"

# The tests as ctest knows them, one a line: suite program, test name,
# working folder, then the command, fields split by the unit separator.
list_args=(--test-dir "$dir" --show-only=json-v1)
[ -n "$filter" ] && list_args+=(-R "$filter")
if ! ctest "${list_args[@]}" >"$out/tests.json" 2>"$out/tests.err"; then
    cat "$out/tests.err" >&2
    exit 1
fi
python3 -c '
import json, os, sys
for test in json.load(sys.stdin).get("tests", []):
    command = test.get("command") or []
    if not command:
        continue
    props = {p["name"]: p["value"] for p in test.get("properties", [])}
    if props.get("DISABLED"):
        continue
    env = props.get("ENVIRONMENT", [])
    workdir = props.get("WORKING_DIRECTORY", ".")
    fields = [os.path.basename(command[0]), test["name"], workdir, "\x1e".join(env)] + command
    print("\x1f".join(fields))
' <"$out/tests.json" >"$out/tests"
if [ ! -s "$out/tests" ]; then
    echo "stress-tests: no tests found${filter:+ for '$filter'}" >&2
    exit 2
fi
mapfile -t suites < <(cut -d$'\x1f' -f1 "$out/tests" | sort -u)

# One copy: every test of the suite in turn, each in a process of its own;
# a failed run leaves its output and a line in the copy's list.
run_copy() {
    local suite=$1 copy=$2 name workdir env log n=0
    local -a cmd envs
    while IFS=$'\x1f' read -r _ name workdir env rest; do
        IFS=$'\x1f' read -r -a cmd <<<"$rest"
        IFS=$'\x1e' read -r -a envs <<<"$env"
        n=$((n + 1))
        log="$out/$suite.$copy.$n.log"
        if (cd "$workdir" && env "${envs[@]}" timeout -k 10 600 "${cmd[@]}") >"$log" 2>&1; then
            rm -f "$log"
        else
            printf '%s\t%s\t%s\n' "$suite" "$name" "$log" >>"$out/failed.$suite.$copy"
        fi
    done < <(grep "^$suite"$'\x1f' "$out/tests")
}

start=$SECONDS
runs=0
for suite in "${suites[@]}"; do
    count=$(grep -c "^$suite"$'\x1f' "$out/tests")
    suite_start=$SECONDS
    pids=()
    for ((c = 1; c <= copies; c++)); do
        run_copy "$suite" "$c" &
        pids+=($!)
    done
    wait "${pids[@]}"
    runs=$((runs + count * copies))
    failed=$( (cat "$out"/failed."$suite".* 2>/dev/null || true) | wc -l)
    printf '%-28s %4d tests x %d copies: %d failed (%ds)\n' "$suite" "$count" "$copies" "$failed" $((SECONDS - suite_start))
done

failures=0
if compgen -G "$out/failed.*" >/dev/null; then
    failures=$(cat "$out"/failed.* | wc -l)
    echo
    echo "Failed tests (suite, test, failed runs of $copies, output of one):"
    cat "$out"/failed.* | sort | awk -F'\t' '
        { key = $1 "\t" $2; n[key]++; if (!(key in where)) where[key] = $3 }
        END { for (k in n) { split(k, p, "\t"); printf "  %s %s: %d (%s)\n", p[1], p[2], n[k], where[k] } }' | sort
fi
echo
echo "stress-tests: ${#suites[@]} suites, $runs runs at $copies copies in $((SECONDS - start))s: $failures failed"
[ "$failures" -eq 0 ]
