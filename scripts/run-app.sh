#!/usr/bin/env bash
# Starts the program; on a machine without a display it runs under Xvfb.
set -euo pipefail
app=$1
cd "$(dirname "$0")/.."
exec scripts/with-display.sh "$app"
