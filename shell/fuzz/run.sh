#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan) into build/fuzz
# and runs each for the given number of seconds. Exits non-zero on a finding.
# Usage: shell/fuzz/run.sh SECONDS
set -euo pipefail

seconds="${1:?usage: $0 SECONDS}"
fuzz_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
src="$fuzz_dir/../src"
out="$(cd "$fuzz_dir/../.." && pwd)/build/fuzz"
cxx="${FUZZ_CXX:-clang++}"
flags=(-std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all
       -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion -I"$src")

mkdir -p "$out"

build() {
  local name="$1"; shift
  echo "building $name"
  "$cxx" "${flags[@]}" "$fuzz_dir/$name.cpp" "$@" -o "$out/$name" -lpthread
}

build request_line_fuzz "$src/oauth/request_line.cpp" "$src/utf8.cpp"
build callback_path_fuzz "$src/oauth/callback_server.cpp" "$src/oauth/request_line.cpp" \
  "$src/net/posix_socket.cpp" "$src/command_table.cpp" "$src/json.cpp" "$src/utf8.cpp"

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
