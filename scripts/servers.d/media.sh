# The two media servers on free loopback ports (sourced by scripts/test and scripts/run with
# RUN_DIR set and scripts/lib.sh loaded):
#   Node-Media-Server through service/media/server.js  -> VEMORA_NMS_PORT
#   nginx with its RTMP module, config generated here   -> VEMORA_NGINX_RTMP_PORT
#     its "recorder" application records each take as <stream name>.flv into $RUN_DIR/takes
#                                                        -> VEMORA_RECORDER_RTMP_URL, VEMORA_RECORDER_TAKES
# Each is started without daemonising; its pid is recorded for stop_servers.

media_root="$(cd "$SCRIPTS_DIR/.." && pwd)/service/media"

if [ -d "$media_root/node_modules/node-media-server" ]; then
  VEMORA_NMS_PORT=$(free_port)
  mkdir -p "$RUN_DIR/nms-data"
  start_server nms "$VEMORA_NMS_PORT" node "$media_root/server.js" \
    --port "$VEMORA_NMS_PORT" --data "$RUN_DIR/nms-data"
  export VEMORA_NMS_PORT
  echo "media: Node-Media-Server on rtmp://127.0.0.1:$VEMORA_NMS_PORT/"
else
  echo "media: service/media/node_modules is missing (npm ci in service/media); no Node-Media-Server" >&2
fi

nginx_module=""
for m in /usr/lib/nginx/modules/ngx_rtmp_module.so /usr/share/nginx/modules/ngx_rtmp_module.so; do
  [ -f "$m" ] && nginx_module=$m && break
done
if command -v nginx >/dev/null 2>&1 && [ -n "$nginx_module" ]; then
  VEMORA_NGINX_RTMP_PORT=$(free_port)
  nginx_dir="$RUN_DIR/nginx"
  takes_dir="$RUN_DIR/takes"
  mkdir -p "$nginx_dir/logs" "$nginx_dir/tmp" "$takes_dir"
  cat >"$nginx_dir/nginx.conf" <<EOF
load_module $nginx_module;
daemon off;
master_process off;
worker_processes 1;
pid $nginx_dir/nginx.pid;
error_log $nginx_dir/logs/error.log info;
events { worker_connections 256; }
rtmp {
  server {
    listen 127.0.0.1:$VEMORA_NGINX_RTMP_PORT;
    chunk_size 4096;
    application live {
      live on;
      record off;
      publish_notify on;
    }
    application recorder {
      live on;
      record all;
      record_path $takes_dir;
      record_unique off;
      record_suffix .flv;
    }
  }
}
EOF
  start_server nginx-rtmp "$VEMORA_NGINX_RTMP_PORT" nginx -p "$nginx_dir" -c "$nginx_dir/nginx.conf" \
    -e "$nginx_dir/logs/error.log"
  export VEMORA_NGINX_RTMP_PORT
  VEMORA_RECORDER_RTMP_URL="rtmp://127.0.0.1:$VEMORA_NGINX_RTMP_PORT/recorder"
  VEMORA_RECORDER_TAKES=$takes_dir
  export VEMORA_RECORDER_RTMP_URL VEMORA_RECORDER_TAKES
  echo "media: nginx-rtmp on rtmp://127.0.0.1:$VEMORA_NGINX_RTMP_PORT/live"
else
  echo "media: nginx or its RTMP module is missing; no nginx-rtmp" >&2
fi
