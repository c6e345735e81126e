# The peer group broker: mosquitto on a free loopback port, configured by
# scripts/mosquitto-config (accounts and access list from service/sample-data.json).
# Sourced by scripts/test and scripts/run (RUN_DIR set, lib.sh loaded). Exports:
#   VEMORA_MQTT_PORT    the broker's port on 127.0.0.1
#   VEMORA_MQTT_URL     the group service address clients connect to (with the service key)

VEMORA_MQTT_PORT=$(free_port)
"$SCRIPTS_DIR/mosquitto-config" "$RUN_DIR/mosquitto" "$VEMORA_MQTT_PORT"
export VEMORA_MQTT_PORT
VEMORA_MQTT_URL="mqtt://127.0.0.1:$VEMORA_MQTT_PORT/$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["group"]["service_key"])' "$SCRIPTS_DIR/../service/sample-data.json")"
export VEMORA_MQTT_URL
start_server mosquitto "$VEMORA_MQTT_PORT" mosquitto -c "$RUN_DIR/mosquitto/mosquitto.conf"
