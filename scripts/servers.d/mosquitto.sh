# The peer group broker: mosquitto on a free loopback port, no anonymous access, accounts and
# access list written from the "group" object of service/sample-data.json.
# Sourced by scripts/test and scripts/run (RUN_DIR set, lib.sh loaded). Exports:
#   VEMORA_MQTT_PORT    the broker's port on 127.0.0.1
#   VEMORA_MQTT_URL     the group service address clients connect to (with the service key)
#   VEMORA_MQTT_PASSWD, VEMORA_MQTT_ACL   the broker's password file and access list, for
#                       tests that run a broker of their own
#
# Accounts: "rendezvous" (the service key; no topic), and one per group, named by the group's
# id (from its name and options), whose password is the group's posting password and which
# may read and write only that group's topic. The chat group is the handed-out name stem plus
# "main"; its posting password is the value handed out as "publish_password".

mqtt_setup() {
  local data="$SCRIPTS_DIR/../service/sample-data.json"
  local dir="$RUN_DIR/mosquitto"
  mkdir -p "$dir"
  chmod 700 "$dir"
  (
    umask 077
    python3 - "$data" "$dir" <<'PY'
import hashlib, json, sys

data, out = sys.argv[1], sys.argv[2]
g = json.load(open(data, encoding="utf-8"))["group"]
OPTIONS = "1f"  # multicast, object replication, posting, routing, server channel

def group_id(name):
    h = hashlib.sha256(b"vemora-group\n" + OPTIONS.encode() + b"\n" + name.encode("utf-8"))
    return h.hexdigest()[:32]

groups = [(g["name"] + "main", g["publish_password"])]
groups += [(t["name"], t["posting_password"]) for t in g.get("test_groups", [])]
for name, pw in groups:
    if not name or not pw or ":" in pw or "\n" in pw:
        sys.exit("bad group entry in sample data: %r" % name)
with open(out + "/passwd", "w", encoding="utf-8") as f:
    f.write("rendezvous:%s\n" % g["service_key"])
    for name, pw in groups:
        f.write("%s:%s\n" % (group_id(name), pw))
with open(out + "/acl", "w", encoding="utf-8") as f:
    f.write("user rendezvous\n\n")
    for name, _ in groups:
        gid = group_id(name)
        f.write("# %s\nuser %s\ntopic readwrite vemora/group/%s\n\n" % (name, gid, gid))
PY
  ) || return 1
  mosquitto_passwd -U "$dir/passwd" || return 1
  VEMORA_MQTT_PORT=$(free_port)
  cat >"$dir/mosquitto.conf" <<CONF
per_listener_settings false
listener $VEMORA_MQTT_PORT 127.0.0.1
allow_anonymous false
password_file $dir/passwd
acl_file $dir/acl
persistence false
max_packet_size 1048576
log_dest stdout
log_type error
log_type warning
log_type notice
CONF
  # Started as root, mosquitto drops to its own user: give it its folder.
  if [ "$(id -u)" -eq 0 ] && id mosquitto >/dev/null 2>&1; then
    chmod 711 "$RUN_DIR"
    chown -R mosquitto: "$dir"
  fi
  local key
  key=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["group"]["service_key"])' "$data")
  export VEMORA_MQTT_PORT
  export VEMORA_MQTT_URL="mqtt://127.0.0.1:$VEMORA_MQTT_PORT/$key"
  export VEMORA_MQTT_PASSWD="$dir/passwd"
  export VEMORA_MQTT_ACL="$dir/acl"
}

mqtt_setup
start_server mosquitto "$VEMORA_MQTT_PORT" mosquitto -c "$RUN_DIR/mosquitto/mosquitto.conf"
unset -f mqtt_setup
