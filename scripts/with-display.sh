#!/usr/bin/env bash
# Runs a command with an X display: the user's own, or a private Xvfb when there is none.
set -euo pipefail
if [ -n "${DISPLAY:-}" ]; then
  exec "$@"
fi
# -noreset: by default the server resets whenever its last client leaves, and a
# client that connects meanwhile (a test's next xdotool call, the program it
# starts next) is dropped, so it fails to open the display now and then.
exec xvfb-run --auto-servernum --server-args="-screen 0 1600x1000x24 -noreset" "$@"
