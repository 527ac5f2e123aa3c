#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, ASan and UBSan in build-asan (the
# build tools/sanitize.sh makes, see tools/configure_asan.sh), runs every
# kept input (fuzz/corpus, fuzz/regressions) once on each code path of the
# kernels (TALVER_CODE_PATH), then fuzzes each target for SECONDS (default
# 60) over its seed corpus, all of them side by side; fuzz_codecs runs
# every input on every path the machine has and compares them.  New inputs
# go to build-asan/fuzzing/corpus, a failing one to
# build-asan/fuzzing/artifacts/<target>/; copy that into
# fuzz/regressions/<target>/ once the fault is mended.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
bash tools/deps.sh fuzz
# The build tools/sanitize.sh makes: after it, only the fuzzers' own files
# are compiled.
bash tools/configure_asan.sh
targets=(fuzz_codecs fuzz_wildcard fuzz_text_stream fuzz_detect fuzz_repair fuzz_journal_index fuzz_recovery_record)
cmake --build build-asan --target "${targets[@]}"
mkdir -p build-asan/fuzzing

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
        fuzz_repair) echo 96 ;;
        fuzz_journal_index) echo 4096 ;;
        fuzz_recovery_record) echo 1024 ;;
    esac
}

for target in "${targets[@]}"; do
    kept=()
    for folder in fuzz/corpus/"$target" fuzz/regressions/"$target"; do
        [ -d "$folder" ] && kept+=("$folder"/*)
    done
    [ ${#kept[@]} -gt 0 ] || continue
    paths=(scalar sse2 ssse3 avx2)
    case "$target" in fuzz_wildcard|fuzz_journal_index|fuzz_recovery_record) paths=(default) ;; esac  # no codec in them
    for path in "${paths[@]}"; do
        if ! TALVER_CODE_PATH=${path/default/} build-asan/fuzz/"$target" "${kept[@]}" >build-asan/fuzzing/"$target".kept.log 2>&1; then
            echo "== $target: a kept input fails on the $path path:"
            tail -n 40 build-asan/fuzzing/"$target".kept.log
            exit 1
        fi
    done
    echo "== $target: ${#kept[@]} kept inputs, every code path"
done

pids=()
for target in "${targets[@]}"; do
    mkdir -p build-asan/fuzzing/corpus/"$target" build-asan/fuzzing/artifacts/"$target"
    build-asan/fuzz/"$target" -max_total_time="$seconds" -max_len="$(max_len "$target")" -timeout=20 \
        -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix=build-asan/fuzzing/artifacts/"$target"/ \
        build-asan/fuzzing/corpus/"$target" fuzz/corpus/"$target" >build-asan/fuzzing/"$target".log 2>&1 &
    pids+=($!)
done
status=0
for k in "${!targets[@]}"; do
    if wait "${pids[$k]}"; then
        echo "== ${targets[$k]}: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' build-asan/fuzzing/"${targets[$k]}".log | grep -o '[0-9]*$') runs in ${seconds} s, no fault"
    else
        echo "== ${targets[$k]}: FAULT (build-asan/fuzzing/${targets[$k]}.log):"
        tail -n 40 build-asan/fuzzing/"${targets[$k]}".log
        status=1
    fi
done
exit $status
