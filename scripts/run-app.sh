#!/usr/bin/env bash
# Starts the program; on a machine without a display it runs under Xvfb.
# A build without a cloud configuration talks to the local emulators and the
# fake Google server, so those run for as long as the program does.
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
exec scripts/emulators.sh run -- scripts/with-display.sh "$app"
