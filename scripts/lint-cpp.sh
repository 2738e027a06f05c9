#!/usr/bin/env bash
# The shell's C++ gates: clang-format over every source, clang-tidy (bugprone,
# performance, concurrency; see shell/.clang-tidy) over every unit the given
# build compiles. Windows-only units are formatted but not analysed here.
#   scripts/lint-cpp.sh [build-dir]   (default build/shell, configured by `make shell`)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/shell}

mapfile -t sources < <(git ls-files 'shell/*.cpp' 'shell/*.h')
clang-format --dry-run --Werror "${sources[@]}"

[ -f "$build/compile_commands.json" ] || { echo "lint-cpp: no $build/compile_commands.json; run make shell first" >&2; exit 1; }
# Our own units only: generated tables in the build folder are left out.
mapfile -t units < <(sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$build/compile_commands.json" | grep "^$PWD/shell/")
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
run-clang-tidy -quiet -p "$build" "${units[@]}" >"$log" 2>&1 || status=$?
grep -v -e 'warnings generated' -e '^Suppressed' -e '^Use -header-filter' -e '^clang-tidy' "$log" || true
exit "$status"
