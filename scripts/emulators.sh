#!/usr/bin/env bash
# The local cloud: Google's Cloud Firestore emulator (its jar, on Java 17, loaded
# with firestore.rules), firebase-tools' Auth emulator, and our fake Google
# OAuth server, all on 127.0.0.1 for the project demo-corvane. Each runs in its
# own process group, remembered by PID under the run directory.
#
#   scripts/emulators.sh start          start what is not yet running, wait until ready
#   scripts/emulators.sh stop           stop what start started
#   scripts/emulators.sh status         show what is running
#   scripts/emulators.sh wipe           delete every document and account
#   scripts/emulators.sh run -- CMD...  start, run CMD, stop what it started (also on failure);
#                                       exits with CMD's status
#
# Ports: CORVANE_FIRESTORE_PORT (8080), CORVANE_AUTH_PORT (9099),
# CORVANE_FAKE_GOOGLE_PORT (9150). The fake server checks FAKE_GOOGLE_CLIENT_SECRET
# when it is set. Logs and PID files: CORVANE_EMULATOR_DIR (build/emulators).
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
PROJECT_ID=demo-corvane
RUN_DIR="${CORVANE_EMULATOR_DIR:-$ROOT/build/emulators}"
FIRESTORE_PORT="${CORVANE_FIRESTORE_PORT:-8080}"
AUTH_PORT="${CORVANE_AUTH_PORT:-9099}"
FAKE_GOOGLE_PORT="${CORVANE_FAKE_GOOGLE_PORT:-9150}"
FIRESTORE_JAR="${FIRESTORE_EMULATOR_JAR:-/usr/lib/google-cloud-sdk/platform/cloud-firestore-emulator/cloud-firestore-emulator.jar}"
SERVICES=(firestore auth fake-google)
STARTED=()

fail() {
  echo "emulators: $*" >&2
  exit 1
}

pid_file() { echo "$RUN_DIR/$1.pid"; }

running_pid() {
  local file pid
  file="$(pid_file "$1")"
  [[ -f "$file" ]] || return 1
  pid="$(cat "$file")"
  kill -0 "$pid" 2>/dev/null || return 1
  echo "$pid"
}

port_of() {
  case "$1" in
    firestore) echo "$FIRESTORE_PORT" ;;
    auth) echo "$AUTH_PORT" ;;
    fake-google) echo "$FAKE_GOOGLE_PORT" ;;
  esac
}

port_busy() { ss -Hltn "sport = :$1" | grep -q .; }

check_java() {
  command -v java >/dev/null ||
    fail "Java is missing; the Firestore emulator needs Java 17 or later: apt-get install openjdk-17-jre-headless"
  local major
  major="$(java -version 2>&1 | sed -nE '1s/.*version "([0-9]+).*/\1/p')"
  [[ -n "$major" && "$major" -ge 17 ]] ||
    fail "Java ${major:-of unknown version} found; the Firestore emulator needs Java 17 or later: apt-get install openjdk-17-jre-headless"
}

check_jar() {
  [[ -f "$FIRESTORE_JAR" ]] ||
    fail "the Firestore emulator jar is missing ($FIRESTORE_JAR): apt-get install google-cloud-cli-firestore-emulator, or set FIRESTORE_EMULATOR_JAR"
}

check_firebase_tools() {
  [[ -x "$ROOT/node_modules/.bin/firebase" ]] || fail "firebase-tools is missing: run npm ci at $ROOT"
}

# Starts "$@" detached in a new process group whose id is the recorded PID.
launch() {
  local name="$1"
  shift
  setsid "$@" >"$RUN_DIR/$name.log" 2>&1 </dev/null &
  echo $! >"$(pid_file "$name")"
}

ready() {
  case "$1" in
    firestore) curl -sf "http://127.0.0.1:$FIRESTORE_PORT/" >/dev/null ;;
    auth) curl -sf "http://127.0.0.1:$AUTH_PORT/emulator/v1/projects/$PROJECT_ID/config" >/dev/null ;;
    fake-google) curl -sf "http://127.0.0.1:$FAKE_GOOGLE_PORT/" >/dev/null ;;
  esac
}

wait_ready() {
  local name="$1" tries=0
  until ready "$name"; do
    if ! running_pid "$name" >/dev/null; then
      tail -n 20 "$RUN_DIR/$name.log" >&2 || true
      fail "$name stopped during start-up; its log is $RUN_DIR/$name.log"
    fi
    ((tries += 1))
    ((tries <= 120)) || fail "$name did not become ready within 60 s; its log is $RUN_DIR/$name.log"
    sleep 0.5
  done
}

start_one() {
  local name="$1" port
  port="$(port_of "$name")"
  if running_pid "$name" >/dev/null; then
    echo "$name already running on 127.0.0.1:$port"
    return
  fi
  STARTED+=("$name")
  port_busy "$port" && fail "port $port for $name is in use by another program; stop it or set the port variable"
  case "$name" in
    firestore)
      launch firestore java -cp "$FIRESTORE_JAR" com.google.cloud.datastore.emulator.firestore.CloudFirestore start \
        --host=127.0.0.1 --port="$FIRESTORE_PORT" --project_id="$PROJECT_ID" --rules="$ROOT/firestore.rules"
      ;;
    auth)
      cat >"$RUN_DIR/firebase.json" <<JSON
{ "emulators": { "auth": { "host": "127.0.0.1", "port": $AUTH_PORT }, "ui": { "enabled": false }, "logging": { "level": "WARN" } } }
JSON
      (cd "$RUN_DIR" && NO_UPDATE_NOTIFIER=1 launch auth "$ROOT/node_modules/.bin/firebase" emulators:start \
        --only auth --project "$PROJECT_ID" --config "$RUN_DIR/firebase.json")
      ;;
    fake-google)
      FAKE_GOOGLE_PORT="$FAKE_GOOGLE_PORT" launch fake-google node "$ROOT/e2e/fake-google/server.mjs"
      ;;
  esac
}

start() {
  check_java
  check_jar
  check_firebase_tools
  mkdir -p "$RUN_DIR"
  local name
  for name in "${SERVICES[@]}"; do start_one "$name"; done
  for name in "${SERVICES[@]}"; do wait_ready "$name"; done
  echo "emulators ready: Firestore 127.0.0.1:$FIRESTORE_PORT, Auth 127.0.0.1:$AUTH_PORT, fake Google http://127.0.0.1:$FAKE_GOOGLE_PORT"
}

stop_one() {
  local name="$1" pid tries=0
  pid="$(running_pid "$name")" || {
    rm -f "$(pid_file "$name")"
    return
  }
  kill -TERM -- "-$pid" 2>/dev/null || true
  while kill -0 "$pid" 2>/dev/null && ((tries < 50)); do
    sleep 0.2
    ((tries += 1))
  done
  kill -KILL -- "-$pid" 2>/dev/null || true
  rm -f "$(pid_file "$name")"
  echo "$name stopped"
}

stop() {
  local name
  for name in "${SERVICES[@]}"; do stop_one "$name"; done
}

status() {
  local name pid
  for name in "${SERVICES[@]}"; do
    if pid="$(running_pid "$name")"; then
      echo "$name: running (pid $pid) on 127.0.0.1:$(port_of "$name")"
    else
      echo "$name: stopped"
    fi
  done
}

wipe() {
  curl -sf -X DELETE "http://127.0.0.1:$FIRESTORE_PORT/emulator/v1/projects/$PROJECT_ID/databases/(default)/documents" >/dev/null ||
    fail "could not wipe Firestore on 127.0.0.1:$FIRESTORE_PORT"
  curl -sf -X DELETE "http://127.0.0.1:$AUTH_PORT/emulator/v1/projects/$PROJECT_ID/accounts" >/dev/null ||
    fail "could not wipe Auth on 127.0.0.1:$AUTH_PORT"
}

case "${1:-}" in
  start) start ;;
  stop) stop ;;
  status) status ;;
  wipe) wipe ;;
  run)
    shift
    [[ "${1:-}" == "--" ]] && shift
    (($# > 0)) || fail "run needs a command: scripts/emulators.sh run -- CMD..."
    # Stops only what this run started, so emulators that were already up stay up.
    trap 'for name in "${STARTED[@]}"; do stop_one "$name"; done' EXIT
    start
    set +e
    "$@"
    exit $?
    ;;
  *)
    echo "usage: $0 start|stop|status|wipe|run -- CMD..." >&2
    exit 2
    ;;
esac
