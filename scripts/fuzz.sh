#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in their own build folder and runs each for a bounded
# time (FUZZ_SECONDS, default 14) on its seed corpus, from a fixed seed so that a run can be
# repeated (FUZZ_SEED picks another). New inputs stay in the build folder; a
# failure stops the run and leaves its input in build/fuzz/artifacts/<target>/, to be kept in
# fuzz/regressions/<target>/ once fixed.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${FUZZ_BUILD:-build/fuzz}
seconds=${FUZZ_SECONDS:-14}
seed=${FUZZ_SEED:-1}
cmake -S fuzz -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
cmake --build "$build" -j"$(nproc)"
targets=$(sed -n 's/^set(TESSEL_FUZZ_SOURCE_\([a-z_]*\) .*/\1/p' fuzz/Targets.cmake)
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for target in $targets; do
    corpus="$build/corpus/$target"
    artifacts="$build/artifacts/$target/"
    mkdir -p "$corpus" "$artifacts"
    log="$build/$target.log"
    if ! "$build/${target}_fuzz" -seed="$seed" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 \
            -print_final_stats=1 -artifact_prefix="$artifacts" \
            "$corpus" "fuzz/corpus/$target" >"$log" 2>&1; then
        tail -40 "$log"
        echo "fuzz: $target found a failure; its input is in $artifacts" >&2
        exit 1
    fi
    runs=$(grep -o 'number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo 0)
    echo "fuzz: $target, $runs executions in $seconds s"
done
