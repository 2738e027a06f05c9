#!/usr/bin/env bash
# Runs each fuzz target that `make fuzz` built (CMake with CORVANE_FUZZ: clang,
# libFuzzer, ASan, UBSan) for the given number of seconds, keeping corpora and
# findings in the build folder. Exits non-zero on a finding.
# Usage: shell/fuzz/run.sh BUILD_DIR SECONDS
set -euo pipefail

out="$(cd "${1:?usage: $0 BUILD_DIR SECONDS}" && pwd)"
seconds="${2:?usage: $0 BUILD_DIR SECONDS}"

# Seeds: a browser redirect, a long first line past the 8192-byte read, bad UTF-8.
seed() {
  local corpus="$1"
  [ -n "$(ls -A "$corpus")" ] && return
  printf 'GET /?code=4%%2F0A&scope=email%%20openid HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n' \
    >"$corpus/redirect"
  { printf 'GET /'; head -c 8200 /dev/zero | tr '\0' a; printf ' HTTP/1.1\r\n\r\n'; } \
    >"$corpus/long"
  printf 'GET\xe3\x80\x80/\xe2\x82\xff\tHTTP/1.1\r' >"$corpus/unicode"
}

# The socket target bounds its own waits; libFuzzer's per-input timer would
# interrupt its blocking calls (see callback_path_fuzz.cpp).
declare -A unit_timeout=([request_line_fuzz]=30 [callback_path_fuzz]=0)

status=0
summary=()
for name in request_line_fuzz callback_path_fuzz; do
  corpus="$out/corpus/$name"
  artifacts="$out/artifacts/$name"
  log="$out/$name.log"
  mkdir -p "$corpus" "$artifacts"
  seed "$corpus"
  echo "running $name for ${seconds}s (log: $log)"
  # Earlier findings stay for reproduction; only this run's are counted.
  touch "$out/.run-start"
  set +e
  "$out/$name" -max_total_time="$seconds" -max_len=12288 -timeout="${unit_timeout[$name]}" \
    -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" >"$log" 2>&1
  rc=$?
  set -e
  execs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
  rate="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)"
  findings="$(find "$artifacts" -type f -newer "$out/.run-start" | wc -l)"
  summary+=("$name: execs=${execs:-?} exec/s=${rate:-?} findings=$findings exit=$rc")
  if [ "$rc" -ne 0 ] || [ "$findings" -ne 0 ]; then
    status=1
    find "$artifacts" -type f -newer "$out/.run-start" -printf '  finding: %p\n'
    grep -E 'ERROR|runtime error|_fuzz:' "$log" | head -5 || true
  fi
done

printf '%s\n' "${summary[@]}"
exit "$status"
