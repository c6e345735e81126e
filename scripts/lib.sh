# Shared by the scripts: free ports, waiting for servers, stopping them by process id.
# Source it; set RUN_DIR first (a folder for pids, logs and generated configuration).

free_port() {
  python3 - <<'PY'
import socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])
s.close()
PY
}

# wait_port PORT [SECONDS]: until something accepts on 127.0.0.1:PORT.
wait_port() {
  local port=$1 limit=${2:-30} i=0
  while ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do
    i=$((i + 1))
    if [ "$i" -gt $((limit * 10)) ]; then
      return 1
    fi
    sleep 0.1
  done
}

# start_server NAME PORT COMMAND...: starts COMMAND in the background, records its pid,
# and waits until PORT answers.
start_server() {
  local name=$1 port=$2
  shift 2
  "$@" >"$RUN_DIR/$name.log" 2>&1 &
  echo $! >"$RUN_DIR/$name.pid"
  if ! wait_port "$port" 30; then
    echo "server $name did not answer on port $port; its log:" >&2
    tail -n 30 "$RUN_DIR/$name.log" >&2 || true
    return 1
  fi
}

# stop_servers: stops every server started with start_server, by its recorded pid.
stop_servers() {
  local f pid
  for f in "$RUN_DIR"/*.pid; do
    [ -e "$f" ] || continue
    pid=$(cat "$f")
    if kill -0 "$pid" 2>/dev/null; then
      kill -TERM "$pid" 2>/dev/null || true
      for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      kill -KILL "$pid" 2>/dev/null || true
    fi
    rm -f "$f"
  done
}

# start_shared_servers: sources every scripts/servers.d/*.sh; each starts one server with
# start_server and exports the variables the tests and the client read (ports, addresses).
start_shared_servers() {
  local f
  for f in "$SCRIPTS_DIR"/servers.d/*.sh; do
    [ -e "$f" ] || continue
    # shellcheck source=/dev/null
    . "$f"
  done
}
