#!/usr/bin/env bash
# Checks every #include between the source folders, quoted or in angle
# brackets, against the layer order below: a folder includes its own headers
# and those of the folders it sits on, directly or through others, never one
# above it. Reports each edge that goes against the order with its file and
# line, any cycle, and every source file that no build list names. tests/ and
# bench/ may include anything and are not read.
set -euo pipefail
cd "$(dirname "$0")/.."

# Each folder and the folders right below it. The build's targets link the
# same way (CMakeLists.txt); a change here goes there too.
declare -A below=(
    [platform/core]=""
    [platform/registry]="platform/core"
    [platform/ui]="platform/core"
    [platform/shell]="platform/ui"
    [platform/toolkit]="platform/shell"
    [platform/entry]="platform/ui"
    [res]="platform/ui"
    [mp4]=""
    [queue]="res platform/toolkit"
    [run]="queue mp4"
    [app]="queue platform/registry"
    [tools/imageparser]=""
    [tools/renderimages]=""
)
roots=(platform app queue run mp4 res tools)

# The folder a path belongs to, in $folder: two levels under platform/ and
# tools/, one elsewhere; empty for a path outside every folder.
folder_of() {
    local path=$1 rest
    folder=""
    case "$path" in
        platform/*/* | tools/*/*) rest=${path#*/}; folder="${path%%/*}/${rest%%/*}" ;;
        */*) folder=${path%%/*} ;;
    esac
}

failed=0

# The table itself must be a layer order.
table_pairs=""
for f in "${!below[@]}"; do
    table_pairs+="$f $f"$'\n'
    for d in ${below[$f]}; do
        if [ -z "${below[$d]+set}" ]; then
            echo "check-layers: $f sits on $d, which the table lacks" >&2
            failed=1
        fi
        table_pairs+="$f $d"$'\n'
    done
done
if ! tsort <<<"$table_pairs" >/dev/null 2>&1; then
    echo "check-layers: the layer table has a cycle:" >&2
    tsort <<<"$table_pairs" 2>&1 >/dev/null | sed -E 's/^tsort: (-: )?/  /' >&2 || true
    failed=1
fi
if [ $failed -ne 0 ]; then
    echo "check-layers: FAILED" >&2
    exit 1
fi

# What each folder may include: the folders under it, all the way down.
declare -A allowed=()
reach() {
    local f=$1 d
    [ -n "${allowed[$f]+set}" ] && return
    allowed[$f]=" "
    local acc=" "
    for d in ${below[$f]}; do
        reach "$d"
        acc+="$d ${allowed[$d]} "
    done
    allowed[$f]=$acc
}
for f in "${!below[@]}"; do reach "$f"; done

mapfile -d '' files < <(find "${roots[@]}" -type f \( -name '*.cpp' -o -name '*.cc' -o -name '*.h' -o -name '*.hpp' \) -print0 | sort -z)
for file in "${files[@]}"; do
    folder_of "$file"
    if [ -z "${below[$folder]+set}" ]; then
        echo "$file: its folder is not in the layer table of $0" >&2
        failed=1
    fi
done

# The build lists each folder's sources by name: a file left out would be
# built by nothing, and a control class it registers would silently be missing.
named_in() {  # named_in WORD FILE: WORD stands in FILE as a whole word
    [ -f "$2" ] && grep -qE "(^|[[:space:](])$(sed 's/[.]/[.]/g' <<<"$1")([[:space:])]|$)" "$2"
}
for file in "${files[@]}"; do
    case "$file" in *.cpp | *.cc) ;; *) continue ;; esac
    if ! named_in "$file" CMakeLists.txt && ! named_in "${file##*/}" "${file%/*}/CMakeLists.txt"; then
        echo "$file: no build list names it" >&2
        failed=1
    fi
done

declare -A edges=()
while IFS=: read -r file line text; do
    folder_of "$file"
    src=$folder
    [ -n "${below[$src]+set}" ] || continue
    if [[ $text =~ \"([^\"]+)\" ]]; then
        spelling=${BASH_REMATCH[1]}
        shown="\"$spelling\""
        # Quoted includes are looked up beside the file first.
        if [ -e "${file%/*}/$spelling" ]; then
            target=$(realpath -m --relative-to=. "${file%/*}/$spelling")
        else
            target=$spelling
        fi
    else
        [[ $text =~ \<([^\>]+)\> ]]
        spelling=${BASH_REMATCH[1]}
        shown="<$spelling>"
        # Angle brackets never look beside the file. The project's own
        # headers are spelt from its folders' roots, as the build's include
        # links are named; anything else (<QString>, <vector>, <sys/stat.h>)
        # is the system's.
        [[ " ${roots[*]} " == *" ${spelling%%/*} "* && $spelling == */* ]] || continue
        target=$spelling
    fi
    folder_of "$target"
    dst=$folder
    [ "$dst" = "$src" ] && continue
    if [ -z "$dst" ] || [ -z "${below[$dst]+set}" ]; then
        echo "$file:$line: #include $shown names no folder of the layer table" >&2
        failed=1
        continue
    fi
    edges["$src $dst"]=1
    if [[ "${allowed[$src]}" != *" $dst "* ]]; then
        echo "$file:$line: $src -> $dst goes against the layer order (#include $shown)" >&2
        failed=1
    fi
done < <(grep -nHE '^[[:space:]]*#[[:space:]]*include[[:space:]]*("[^"]+"|<[^>]+>)' -- "${files[@]}" || true)

# A cycle among the includes as they are, allowed or not.
if [ ${#edges[@]} -gt 0 ] && ! printf '%s\n' "${!edges[@]}" | tsort >/dev/null 2>&1; then
    echo "check-layers: the includes between folders form a cycle:" >&2
    printf '%s\n' "${!edges[@]}" | tsort 2>&1 >/dev/null | sed -E 's/^tsort: (-: )?/  /' >&2 || true
    failed=1
fi

if [ $failed -ne 0 ]; then
    echo "check-layers: FAILED" >&2
    exit 1
fi
echo "check-layers: ${#edges[@]} edges between folders, all in the layer order"
