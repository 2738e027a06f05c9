#!/usr/bin/env bash
# Starts the program; on a machine without a display it runs under Xvfb.
# A build without a cloud configuration talks to the local emulators and the
# fake Google server, so those run for as long as the program does, and keep
# their accounts and documents beside the program's profile from one run to the next.
set -euo pipefail
app=$1
cd "$(dirname "$0")/.."

configured() {
  [ -n "${CORVANE_FIREBASE_PROJECT_ID:-}" ] && return 0
  grep -qsE '^CORVANE_FIREBASE_PROJECT_ID=.+' .env .env.local .env.production .env.production.local
}

if configured; then
  exec scripts/with-display.sh "$app"
fi
# The program's profile is ${XDG_DATA_HOME:-~/.local/share}/com.velmorin.corvane.
local_cloud="${XDG_DATA_HOME:-$HOME/.local/share}/com.velmorin.corvane/local-cloud"
exec scripts/emulators.sh run --keep "$local_cloud" -- scripts/with-display.sh "$app"
