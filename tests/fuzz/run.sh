#!/usr/bin/env bash
# run.sh <fuzz binary> <seed corpus dir> <work dir>
# Fuzzes a copy of the seed corpus (the seeds stay as they are) for
# FUZZ_SECONDS seconds (default 3, the smoke of `make test`). The seeds and
# kept regression inputs are all run first, so an old crash fails at once.
# A crash input is left in the work dir and named on the console.
set -u
bin=$1 seeds=$2 work=$3
seconds=${FUZZ_SECONDS:-3}
rm -rf "$work"
mkdir -p "$work/corpus" "$work/crashes"
if [ -d "$seeds" ]; then cp -R "$seeds/." "$work/corpus/"; fi
"$bin" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 -max_len=65536 \
       -artifact_prefix="$work/crashes/" -print_final_stats=1 "$work/corpus" \
       >"$work/log" 2>&1
status=$?
grep -E '^(stat::number_of_executed_units|stat::new_units_added|Done )' "$work/log" \
  | sed "s|^|$(basename "$bin"): |"
if [ $status -ne 0 ]; then
  tail -n 60 "$work/log"
  ls "$work/crashes"
fi
exit $status
