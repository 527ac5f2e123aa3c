#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, ASan and UBSan into build-fuzz,
# runs every kept input (fuzz/corpus, fuzz/regressions) once on each code
# path of the kernels (TALVER_CODE_PATH), then fuzzes each target for
# SECONDS (default 60) over its seed corpus, the three side by side;
# fuzz_codecs runs every input on every path the machine has and compares
# them.  New inputs go to build-fuzz/corpus, a
# failing one to build-fuzz/artifacts/<target>/; copy that into
# fuzz/regressions/<target>/ once the fault is mended.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
bash tools/deps.sh fuzz
cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
    -DTALVER_BUILD_FUZZ=ON -DTALVER_BUILD_TESTS=OFF -DTALVER_SANITIZE=address,undefined
targets=(fuzz_codecs fuzz_wildcard fuzz_text_stream fuzz_detect)
cmake --build build-fuzz --target "${targets[@]}"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1"
export LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# The longest input worth trying: codec inputs long enough for the vector
# kernels' blocks and their tails; masks and names are cut short anyway; a
# few hundred stream operations.
max_len() {
    case "$1" in
        fuzz_codecs) echo 4096 ;;
        fuzz_wildcard) echo 64 ;;
        fuzz_text_stream) echo 1024 ;;
        fuzz_detect) echo 4096 ;;
    esac
}

for target in "${targets[@]}"; do
    kept=()
    for folder in fuzz/corpus/"$target" fuzz/regressions/"$target"; do
        [ -d "$folder" ] && kept+=("$folder"/*)
    done
    [ ${#kept[@]} -gt 0 ] || continue
    paths=(scalar sse2 ssse3 avx2)
    [ "$target" = fuzz_wildcard ] && paths=(default)  # no codec in it
    for path in "${paths[@]}"; do
        if ! TALVER_CODE_PATH=${path/default/} build-fuzz/fuzz/"$target" "${kept[@]}" >build-fuzz/"$target".kept.log 2>&1; then
            echo "== $target: a kept input fails on the $path path:"
            tail -n 40 build-fuzz/"$target".kept.log
            exit 1
        fi
    done
    echo "== $target: ${#kept[@]} kept inputs, every code path"
done

pids=()
for target in "${targets[@]}"; do
    mkdir -p build-fuzz/corpus/"$target" build-fuzz/artifacts/"$target"
    build-fuzz/fuzz/"$target" -max_total_time="$seconds" -max_len="$(max_len "$target")" -timeout=20 \
        -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix=build-fuzz/artifacts/"$target"/ \
        build-fuzz/corpus/"$target" fuzz/corpus/"$target" >build-fuzz/"$target".log 2>&1 &
    pids+=($!)
done
status=0
for k in "${!targets[@]}"; do
    if wait "${pids[$k]}"; then
        echo "== ${targets[$k]}: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' build-fuzz/"${targets[$k]}".log | grep -o '[0-9]*$') runs in ${seconds} s, no fault"
    else
        echo "== ${targets[$k]}: FAULT (build-fuzz/${targets[$k]}.log):"
        tail -n 40 build-fuzz/"${targets[$k]}".log
        status=1
    fi
done
exit $status
