#!/usr/bin/env bash
# fuzz/run-fuzz.sh BUILD_DIR SECONDS [TARGET...]: runs each fuzz target of a KPL_FUZZ build for
# SECONDS from its seeds (two at a time), then prints what each run reached. Fails when any run
# finds something; the input that shows it is kept in BUILD_DIR/fuzz-findings/.
#
# FUZZ_CORPUS=DIR keeps each target's corpus in DIR/<target> from one run to the next (a long
# campaign); without it the corpus starts from the seeds every time. FUZZ_JOBS sets how many
# targets run at once (default 2); FUZZ_ARGS adds libFuzzer options.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
seconds=$2
shift 2
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(pcx targa sgi alias aiff avi settings registry ini riff)
jobs=${FUZZ_JOBS:-2}

findings=$build/fuzz-findings
logs=$build/fuzz-logs
mkdir -p "$findings" "$logs"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

export ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1:${ASAN_OPTIONS:-}
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}

run() {
  local target=$1
  local corpus=${FUZZ_CORPUS:+$FUZZ_CORPUS/$target}
  corpus=${corpus:-$scratch/$target}
  mkdir -p "$corpus"
  # The seeds and the inputs of faults found before are read, never written.
  local inputs=("$corpus")
  for folder in "$here/seeds/$target" "$here/regressions/$target"; do
    [ -d "$folder" ] && inputs+=("$folder")
  done
  [ -f "$here/dicts/$target.dict" ] && inputs+=(-dict="$here/dicts/$target.dict")
  "$build/fuzz/${target}_fuzz" "${inputs[@]}" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2560 \
    -print_final_stats=1 -artifact_prefix="$findings/$target-" ${FUZZ_ARGS:-} \
    >"$logs/$target.log" 2>&1
}

for target in "${targets[@]}"; do
  [ -x "$build/fuzz/${target}_fuzz" ] || { echo "no fuzz target $target in $build" >&2; exit 2; }
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
  echo "fuzzing $target for ${seconds}s" >&2
  run "$target" &
done
wait

failed=0
printf '%-9s %10s %7s %7s %8s  %s\n' target executions cov ft corpus result
for target in "${targets[@]}"; do
  log=$logs/$target.log
  # Codec messages on stderr may share the line.
  done_line=$(grep -oE '#[0-9]+[[:space:]]+DONE .*' "$log" | tail -1)
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  cov=$(grep -oE 'cov: [0-9]+' <<<"$done_line" | cut -d' ' -f2)
  ft=$(grep -oE 'ft: [0-9]+' <<<"$done_line" | cut -d' ' -f2)
  corpus=$(grep -oE 'corp: [0-9]+/[0-9]+[a-zA-Z]*' <<<"$done_line" | cut -d' ' -f2)
  if grep -qE '^==[0-9]+==ERROR|^SUMMARY|fuzz check failed|Test unit written' "$log"; then
    result="FINDING: $(grep -oE 'Test unit written to .*' "$log" | head -1 | cut -d' ' -f5)"
    failed=1
  elif [ -z "$done_line" ]; then
    result="did not finish (see $log)"
    failed=1
  else
    result=ok
  fi
  printf '%-9s %10s %7s %7s %8s  %s\n' "$target" "${executions:--}" "${cov:--}" "${ft:--}" \
    "${corpus:--}" "$result"
done
if [ $failed -ne 0 ]; then
  echo "fuzzing found something; logs in $logs" >&2
  for target in "${targets[@]}"; do
    grep -qE '^==[0-9]+==ERROR|^SUMMARY|fuzz check failed|Test unit written' "$logs/$target.log" &&
      { echo "---- $target" >&2; grep -B5 -A40 -m1 -E '^==[0-9]+==ERROR|runtime error|fuzz check failed|deadly signal|timeout' "$logs/$target.log" | head -60 >&2; }
  done
fi
exit $failed
