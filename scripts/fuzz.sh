#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer, UndefinedBehaviorSanitizer) into build-fuzz/ and runs
# each for the given number of seconds, all at once, starting from the seeds in fuzz/corpus/<target>/.
# Usage: scripts/fuzz.sh SECONDS [TARGET...]
# What the fuzzers add to the corpus stays in build-fuzz/corpus/; an input that fails lands in
# build-fuzz/artifacts/<target>/ and makes the script fail. Logs: build-fuzz/logs/<target>.log.
# TRR_FUZZ_WORK_DIR puts corpus, artifacts and logs elsewhere, so that a long run and a short one can overlap.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:?usage: scripts/fuzz.sh SECONDS [TARGET...]}
shift
targets=("$@")
if [[ ${#targets[@]} -eq 0 ]]; then
  targets=(request_line_fuzzer picture_decoder_fuzzer clock_time_filter_fuzzer line_finder_fuzzer)
fi
build_dir=build-fuzz
work_dir=${TRR_FUZZ_WORK_DIR:-$build_dir}

CMAKE_BUILD_TARGETS="${targets[*]}" bash scripts/build.sh fuzz

# Leptonica and the libraries under it are not built with the sanitizers; what they leak is theirs.
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1:abort_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/scripts/sanitizer_suppressions/leaks.txt:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

pids=()
for target in "${targets[@]}"; do
  mkdir -p "$work_dir/corpus/$target" "$work_dir/artifacts/$target" "$work_dir/logs"
  rm -f "$work_dir/artifacts/$target"/*
  # -rss_limit_mb and -malloc_limit_mb stay at 2 GB: a decoding that slips past the memory guard shows here.
  "$build_dir/fuzz/$target" "$work_dir/corpus/$target" "fuzz/corpus/$target" \
    -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len=8192 -use_value_profile=1 \
    -print_final_stats=1 -artifact_prefix="$work_dir/artifacts/$target/" \
    >"$work_dir/logs/$target.log" 2>&1 &
  pids+=($!)
done

status=0
for index in "${!targets[@]}"; do
  target=${targets[$index]}
  exited=0
  wait "${pids[$index]}" || exited=$?
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work_dir/logs/$target.log" | grep -o '[0-9]*$' || echo "?")
  findings=$(find "$work_dir/artifacts/$target" -type f | wc -l)
  if [[ $findings -eq 0 && $exited -eq 0 ]]; then
    echo "$target: $runs executions in ${seconds}s, no failing input"
  elif [[ $findings -eq 0 ]]; then
    echo "$target: ended with status $exited after $runs executions"
    status=1
    tail -n 40 "$work_dir/logs/$target.log"
  else
    echo "$target: stopped by a failing input after $runs executions"
    status=1
    tail -n 40 "$work_dir/logs/$target.log"
    ls "$work_dir/artifacts/$target"
  fi
done
exit $status
