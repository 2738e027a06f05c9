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
#   scripts/emulators.sh run [--keep DIR] -- CMD...
#                                       start, run CMD, stop what it started (also on failure,
#                                       and on SIGINT, SIGTERM or SIGHUP, which end CMD first);
#                                       exits with CMD's status
#
# Without --keep the local cloud starts empty and its data is thrown away. With
# --keep DIR, run restores the accounts and documents saved in DIR, saves them
# there every CORVANE_SAVE_SECONDS (30) seconds when they changed, and once more
# at the end. DIR/current links to the last complete save (a Firestore emulator
# export and the Auth emulator's accounts and config); a save that cannot be
# restored is moved aside to DIR/damaged-* and the local cloud starts empty.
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
SAVE_SECONDS="${CORVANE_SAVE_SECONDS:-30}"
FIRESTORE_URL="http://127.0.0.1:$FIRESTORE_PORT"
AUTH_URL="http://127.0.0.1:$AUTH_PORT"
ACCOUNTS_URL="$AUTH_URL/identitytoolkit.googleapis.com/v1/projects/$PROJECT_ID"
AUTH_CONFIG_URL="$AUTH_URL/emulator/v1/projects/$PROJECT_ID/config"
OWNER=(-H 'Authorization: Bearer owner')
SERVICES=(firestore auth fake-google)
STARTED=()
KEEP_DIR=""  # where run --keep keeps the data; empty when nothing is kept
SNAPSHOT=""  # the save being restored, if any
FIRESTORE_SEED=""  # its Firestore export, while the Firestore emulator is to start from it
SAVING=0     # 1 once the restore is complete, so that an early exit never saves a half-started cloud
SAVER_PID=""
CMD_PID=""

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
    firestore) curl -sf "$FIRESTORE_URL/" >/dev/null ;;
    auth) curl -sf "$AUTH_CONFIG_URL" >/dev/null ;;
    fake-google) curl -sf "http://127.0.0.1:$FAKE_GOOGLE_PORT/" >/dev/null ;;
  esac
}

# Waits until $1 answers; returns 1 if it stopped instead.
await_ready() {
  local name="$1" tries=0
  until ready "$name"; do
    running_pid "$name" >/dev/null || return 1
    ((tries += 1))
    ((tries <= 120)) || fail "$name did not become ready within 60 s; its log is $RUN_DIR/$name.log"
    sleep 0.5
  done
}

stopped_during_start() {
  tail -n 20 "$RUN_DIR/$1.log" >&2 || true
  fail "$1 stopped during start-up; its log is $RUN_DIR/$1.log"
}

start_one() {
  local name="$1" port seed=()
  port="$(port_of "$name")"
  if running_pid "$name" >/dev/null; then
    echo "$name already running on 127.0.0.1:$port"
    return
  fi
  [[ " ${STARTED[*]} " == *" $name "* ]] || STARTED+=("$name")
  port_busy "$port" && fail "port $port for $name is in use by another program; stop it or set the port variable"
  case "$name" in
    firestore)
      [[ -n "$FIRESTORE_SEED" ]] && seed=(--seed_from_export="$FIRESTORE_SEED")
      launch firestore java -cp "$FIRESTORE_JAR" com.google.cloud.datastore.emulator.firestore.CloudFirestore start \
        --host=127.0.0.1 --port="$FIRESTORE_PORT" --project_id="$PROJECT_ID" --rules="$ROOT/firestore.rules" "${seed[@]}"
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
  [[ -n "$KEEP_DIR" ]] && prepare_keep
  local name
  for name in "${SERVICES[@]}"; do start_one "$name"; done
  for name in "${SERVICES[@]}"; do
    await_ready "$name" && continue
    # The Firestore emulator stops at start-up when it cannot read the export it
    # is seeded from; if it then starts without it, the save is what is wrong.
    if [[ "$name" == firestore && -n "$FIRESTORE_SEED" ]]; then
      FIRESTORE_SEED=""
      mv -f -- "$RUN_DIR/firestore.log" "$RUN_DIR/firestore-restore.log"
      start_one firestore
      if await_ready firestore; then
        set_aside "the Firestore emulator could not read its export; see $RUN_DIR/firestore-restore.log"
        continue
      fi
    fi
    stopped_during_start "$name"
  done
  [[ -n "$SNAPSHOT" ]] && restore_accounts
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

# Stops the services named, all at once.
stop_all() {
  local name
  for name in "$@"; do stop_one "$name" & done
  wait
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
  curl -sf -X DELETE "$FIRESTORE_URL/emulator/v1/projects/$PROJECT_ID/databases/(default)/documents" >/dev/null ||
    fail "could not wipe Firestore on 127.0.0.1:$FIRESTORE_PORT"
  curl -sf -X DELETE "$AUTH_URL/emulator/v1/projects/$PROJECT_ID/accounts" >/dev/null ||
    fail "could not wipe Auth on 127.0.0.1:$AUTH_PORT"
}

# ---- keeping the data: run --keep DIR ----

# Takes DIR for this run and picks the save to restore. A second run on the same
# DIR (a second start of the program) uses the running cloud and keeps nothing
# itself; a cloud that runs without keeping (the tests') is never saved into DIR.
prepare_keep() {
  mkdir -p "$KEEP_DIR"
  exec {lock_fd}>>"$KEEP_DIR/lock"
  if ! flock -n "$lock_fd"; then
    if ! running_pid firestore >/dev/null || ! running_pid auth >/dev/null; then
      fail "another run keeps the local cloud in $KEEP_DIR on other ports or from another checkout; end it first"
    fi
    echo "emulators: the local cloud kept in $KEEP_DIR is already running; using it"
    KEEP_DIR=""
    return
  fi
  if running_pid firestore >/dev/null || running_pid auth >/dev/null; then
    fail "the local cloud is already running without keeping its data (see scripts/emulators.sh status), so $KEEP_DIR would not be restored: stop it with scripts/emulators.sh stop, or wait for what started it to end"
  fi
  if [[ -L "$KEEP_DIR/current" ]]; then
    SNAPSHOT="$KEEP_DIR/$(readlink "$KEEP_DIR/current")"
    FIRESTORE_SEED="$SNAPSHOT/firestore_export/firestore_export.overall_export_metadata"
    echo "emulators: restoring the local cloud from $SNAPSHOT"
  else
    echo "emulators: no saved local cloud in $KEEP_DIR yet; it starts empty"
  fi
  # Saves that a stopped run left unfinished.
  local dir
  for dir in "$KEEP_DIR"/snapshot-*; do
    [[ -e "$dir" && "$dir" != "$SNAPSHOT" ]] && rm -rf -- "$dir"
  done
  return 0
}

# Moves the save being restored out of the way, keeping it for inspection.
set_aside() {
  local reason="$1" aside kept
  aside="$(mktemp -d "$KEEP_DIR/damaged-$(date -u +%Y%m%dT%H%M%SZ)-XXXX")"
  if [[ -e "$SNAPSHOT" ]]; then
    mv -T -- "$SNAPSHOT" "$aside"
    kept="it is kept in $aside"
  else
    rmdir -- "$aside"
    kept="its folder $SNAPSHOT is missing"
  fi
  rm -f -- "$KEEP_DIR/current"
  SNAPSHOT=""
  echo "emulators: the saved local cloud could not be restored ($reason); $kept, and the local cloud starts empty" >&2
}

# Prints how many accounts the Auth emulator's account list on stdin holds; fails unless it is such a list.
count_accounts() {
  node -e '
    const list = JSON.parse(require("fs").readFileSync(0, "utf8"));
    if (typeof list !== "object" || list === null || !(list.users === undefined || Array.isArray(list.users))) process.exit(1);
    console.log((list.users ?? []).length);'
}

# The same requests as firebase-tools' own import (its --import): the project
# config, then every account with its uid and password hash. The Auth emulator
# refuses an empty batch, so an empty list is not sent.
import_accounts() {
  local dir="$1" expected
  expected="$(count_accounts <"$dir/accounts.json")" || return 1
  curl -sf -X PATCH "${OWNER[@]}" -H 'Content-Type: application/json' --data-binary "@$dir/config.json" \
    "$AUTH_CONFIG_URL" >/dev/null || return 1
  if ((expected > 0)); then
    curl -sf -X POST "${OWNER[@]}" -H 'Content-Type: application/json' --data-binary "@$dir/accounts.json" \
      "$ACCOUNTS_URL/accounts:batchCreate" >/dev/null || return 1
  fi
  # The emulator answers 200 even when it rejects single accounts.
  [[ "$(curl -sf "${OWNER[@]}" "$ACCOUNTS_URL/accounts:batchGet?maxResults=-1" | count_accounts)" == "$expected" ]]
}

restore_accounts() {
  if import_accounts "$SNAPSHOT/auth_export" 2>/dev/null; then
    echo "emulators: restored the local cloud"
    return
  fi
  set_aside "the Auth emulator did not take its accounts"
  # Documents without their accounts would be out of reach: both start empty.
  wipe
}

json_string() {
  local s="${1//\\/\\\\}"
  printf '"%s"' "${s//\"/\\\"}"
}

# Writes the running cloud's data into the empty folder $1: the Auth emulator's
# accounts and config, then the Firestore emulator's own export. In that order a
# save holds every document written before the last account it holds was made.
# Called where set -e does not apply, so each step checks for itself.
export_into() {
  local dir="$1"
  mkdir "$dir/auth_export" || return 1
  curl -sf "${OWNER[@]}" -o "$dir/auth_export/accounts.json" "$ACCOUNTS_URL/accounts:batchGet?maxResults=-1" || return 1
  curl -sf "${OWNER[@]}" -o "$dir/auth_export/config.json" "$AUTH_CONFIG_URL" || return 1
  curl -sf -X POST -H 'Content-Type: application/json' "$FIRESTORE_URL/emulator/v1/projects/$PROJECT_ID:export" \
    -d "{\"database\": \"projects/$PROJECT_ID/databases/(default)\", \"export_directory\": $(json_string "$dir"), \"export_name\": \"firestore_export\"}" \
    >/dev/null || return 1
}

# Saves into a new folder beside the current save and switches DIR/current to it
# only once it is complete and on disk, so DIR/current always names a whole save;
# a folder left over by a failure is cleared at the next start. A save equal to
# the current one is dropped (the export's per-kind metadata holds a timestamp,
# so it is left out of the comparison). Called where set -e does not apply.
save() {
  local snapshot previous=""
  snapshot="$(mktemp -d "$KEEP_DIR/snapshot-XXXXXX")" || return 1
  [[ -L "$KEEP_DIR/current" ]] && previous="$KEEP_DIR/$(readlink "$KEEP_DIR/current")"
  if ! export_into "$snapshot"; then
    rm -rf -- "$snapshot"
    return 1
  fi
  if [[ -n "$previous" ]] && diff -rq --exclude='*.export_metadata' -- "$previous" "$snapshot" >/dev/null 2>&1; then
    rm -rf -- "$snapshot"
    return 0
  fi
  if ! { find "$snapshot" -exec sync -- {} + &&
    ln -sfn -- "$(basename "$snapshot")" "$KEEP_DIR/current.new" &&
    mv -T -- "$KEEP_DIR/current.new" "$KEEP_DIR/current" &&
    sync -- "$KEEP_DIR"; }; then
    return 1
  fi
  [[ -z "$previous" ]] || rm -rf -- "$previous"
}

# Saves every SAVE_SECONDS in the background, for as long as this script runs.
# On SIGTERM it finishes a save under way before it ends, so none is cut off
# half-written.
start_saver() {
  (
    stopping=0
    trap 'stopping=1' TERM
    while ((!stopping)) && kill -0 $$ 2>/dev/null; do
      sleep "$SAVE_SECONDS" &
      wait $! || kill $! 2>/dev/null || true
      ((stopping)) && break
      save || echo "emulators: could not save the local cloud in $KEEP_DIR; trying again in $SAVE_SECONDS s" >&2
    done
  ) &
  SAVER_PID=$!
}

stop_saver() {
  [[ -n "$SAVER_PID" ]] || return 0
  kill -TERM "$SAVER_PID" 2>/dev/null || true
  wait "$SAVER_PID" || true
}

final_save() {
  if save; then
    echo "emulators: saved the local cloud in $KEEP_DIR"
  else
    echo "emulators: could not save the local cloud; the last save in $KEEP_DIR stays" >&2
  fi
}

# ---- run ----

finish() {
  # A second Ctrl-C must not cut the save or the stop short.
  trap '' INT TERM HUP
  stop_saver
  ((SAVING)) && final_save
  stop_all "${STARTED[@]}"
}

# SIGINT, SIGTERM and SIGHUP end CMD, in its own session with all it started;
# run then saves and stops as when CMD ends by itself.
end_cmd() {
  [[ -n "$CMD_PID" ]] && kill -TERM -- "-$CMD_PID" 2>/dev/null
  return 0
}

run() {
  while (($# > 0)); do
    case "$1" in
      --keep)
        (($# > 1)) || fail "--keep needs a folder"
        KEEP_DIR="$(realpath -m -- "$2")"
        shift 2
        ;;
      --) shift; break ;;
      *) break ;;
    esac
  done
  (($# > 0)) || fail "run needs a command: scripts/emulators.sh run [--keep DIR] -- CMD..."
  # Stops only what this run started, so emulators that were already up stay up.
  trap finish EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  trap 'exit 129' HUP
  start
  if [[ -n "$KEEP_DIR" ]]; then
    SAVING=1
    start_saver
  fi
  setsid "$@" <&0 &
  CMD_PID=$!
  trap end_cmd INT TERM HUP
  local status
  # wait returns early when a signal comes in; CMD's own status comes once it has ended.
  while :; do
    status=0
    wait "$CMD_PID" || status=$?
    kill -0 "$CMD_PID" 2>/dev/null || break
  done
  exit "$status"
}

case "${1:-}" in
  start) start ;;
  stop) stop_all "${SERVICES[@]}" ;;
  status) status ;;
  wipe) wipe ;;
  run)
    shift
    run "$@"
    ;;
  *)
    echo "usage: $0 start|stop|status|wipe|run [--keep DIR] -- CMD..." >&2
    exit 2
    ;;
esac
