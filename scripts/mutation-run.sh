#!/usr/bin/env bash
# Puts each small fault of tests/reliability/mutations/ (or the patches given) into a scratch
# worktree of HEAD, one at a time, builds the interruption matrix there without sanitizers and
# runs it, and ends with a table: mutation, caught by the matrix or not, the matrix's last line
# and its first finding. The unchanged tree runs first and must pass. Not part of the CI run.
#
#   scripts/mutation-run.sh [PATCH...]
#
# Environment: JOBS (build jobs, default 4), KEEP=1 (leave the scratch worktree and its build
# for a look afterwards), MATRIX_TIMEOUT (seconds per run, default 1200), REV (the commit to
# take instead of HEAD, for example to see what an older matrix caught).
set -uo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
jobs=${JOBS:-4}
limit=${MATRIX_TIMEOUT:-1200}

if [ $# -gt 0 ]; then
    patches=()
    for patch in "$@"; do patches+=("$(realpath "$patch")"); done
else
    patches=("$repo"/tests/reliability/mutations/*.patch)
fi
for patch in "${patches[@]}"; do
    [ -f "$patch" ] || { echo "no such patch: $patch" >&2; exit 2; }
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tessel-mutation-XXXXXX")
logs=$scratch.logs
mkdir -p "$logs"
cleanup() {
    if [ "${KEEP:-0}" = 1 ]; then
        echo "scratch worktree kept: $scratch (logs in $logs)"
    else
        git -C "$repo" worktree remove --force "$scratch" >/dev/null 2>&1
        rm -rf "$scratch"
    fi
}
trap cleanup EXIT
rev=${REV:-HEAD}
git -C "$repo" worktree add --detach --quiet "$scratch" "$rev" || exit 1
echo "scratch worktree of $(git -C "$repo" rev-parse --short "$rev"): $scratch; logs: $logs"

build=$scratch/build
cmake -S "$scratch" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$logs/configure.log" 2>&1 ||
    { echo "configure failed, see $logs/configure.log" >&2; exit 1; }

rows=()
# run NAME: builds and runs the matrix on the scratch tree as it is now; sets verdict, summary
# and finding.
run() {
    local name=$1 log=$logs/$1.log status
    if ! cmake --build "$build" -j"$jobs" --target interruption_matrix >"$logs/$name.build.log" 2>&1; then
        verdict="build failed"
        summary="see $logs/$name.build.log"
        finding=""
        return
    fi
    local started=$SECONDS
    QT_QPA_PLATFORM=offscreen timeout "$limit" "$build/bin/interruption_matrix" >"$log" 2>&1
    status=$?
    summary=$(grep -E '^[0-9]+ passed, [0-9]+ failed$' "$log" | tail -1)
    [ -n "$summary" ] || summary="no summary: exit status $status"
    summary="$summary ($((SECONDS - started)) s)"
    finding=$(grep -m1 -E '^    ' "$log" | sed 's/^ *//' | cut -c1-150)
    [ -n "$finding" ] || finding=$(tail -1 "$log" | cut -c1-150)
    if [ "$status" -eq 0 ]; then verdict="no"; else verdict="yes"; fi
}

echo "== unchanged tree"
run unchanged
echo "   matrix: $summary"
if [ "$verdict" != "no" ]; then
    echo "the unchanged tree does not pass the matrix ($verdict): nothing to compare with" >&2
    exit 1
fi

for patch in "${patches[@]}"; do
    name=$(basename "$patch" .patch)
    title=$(head -1 "$patch")
    echo "== $title"
    git -C "$scratch" checkout --quiet -- .
    if ! git -C "$scratch" apply "$patch" 2>"$logs/$name.apply.log"; then
        rows+=("$(printf '%-9s | %-12s | %s' "$name" "not applied" "see $logs/$name.apply.log")")
        continue
    fi
    run "$name"
    echo "   caught: $verdict; $summary"
    rows+=("$(printf '%-9s | %-12s | %-30s | %s' "$name" "$verdict" "$summary" "$finding")")
done
git -C "$scratch" checkout --quiet -- .

echo
echo "== Mutations against the interruption matrix"
printf '%-9s | %-12s | %-30s | %s\n' "mutation" "caught" "matrix" "first finding"
printf '%s\n' "${rows[@]}"
