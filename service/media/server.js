// Loopback media server for tests and local runs: Node-Media-Server as a library, RTMP only.
//
//   node server.js --port PORT [--data DIR] [--bind 127.0.0.1]
//
// On top of the library: when a publish ends (the publisher's connection closes, or it
// deletes its stream), every player of that stream gets the status
// "NetStream.Play.UnpublishNotify" on the stream it plays.
"use strict";

const os = require("os");
const path = require("path");
const NodeMediaServer = require("node-media-server");
const Context = require("node-media-server/src/core/context.js");

function argument(name, fallback) {
  const i = process.argv.indexOf("--" + name);
  return i > 0 && i + 1 < process.argv.length ? process.argv[i + 1] : fallback;
}

const port = Number(argument("port", "1935"));
if (!Number.isInteger(port) || port <= 0 || port > 65535) {
  console.error("server.js: --port needs a port number");
  process.exit(2);
}
const dataDir = argument("data", path.join(os.tmpdir(), "vemora-media-" + process.pid));

const nms = new NodeMediaServer({
  bind: argument("bind", "127.0.0.1"),
  rtmp: { port: port },
  record: { auto: false },
  store: { path: dataDir },
  auth: { play: false, publish: false, secret: "" },
});

// Sends the unpublish notice once per publishing session.
function notifyUnpublished(session) {
  if (!session || session.unpublishNotified || !session.isPublisher) {
    return;
  }
  session.unpublishNotified = true;
  const broadcast = Context.broadcasts.get(session.streamPath);
  if (!broadcast || broadcast.publisher !== session) {
    return;
  }
  for (const player of broadcast.subscribers.values()) {
    if (player.protocol !== "rtmp" || !player.rtmp) {
      continue;
    }
    try {
      player.rtmp.sendStatusMessage(player.rtmp.streamId, "status", "NetStream.Play.UnpublishNotify",
        `${session.streamPath} is now unpublished.`);
    } catch (e) {
      console.error(`unpublish notice to ${player.id} failed: ${e.message}`);
    }
  }
}

nms.on("postPublish", (session) => {
  if (session.protocol !== "rtmp" || !session.socket) {
    return;
  }
  // Each publish of the session gets its notice; the hooks are set up once per session.
  session.unpublishNotified = false;
  if (session.unpublishHooks) {
    return;
  }
  session.unpublishHooks = true;
  session.socket.once("close", () => notifyUnpublished(session));
  // A publisher that deletes its stream ends the publish too; the library itself ignores
  // deleteStream, so the publish is ended here.
  const rtmp = session.rtmp;
  const original = rtmp.onDeleteStream.bind(rtmp);
  rtmp.onDeleteStream = (invokeMessage) => {
    original(invokeMessage);
    if (session.isPublisher && invokeMessage.streamId === rtmp.streamId) {
      notifyUnpublished(session);
      session.isPublisher = false;
      const broadcast = Context.broadcasts.get(session.streamPath);
      if (broadcast && broadcast.publisher === session) {
        broadcast._finishPublish();
      }
    }
  };
});

nms.run();

let stopping = false;
function stop() {
  if (stopping) {
    return;
  }
  stopping = true;
  nms.stop().finally(() => process.exit(0));
  setTimeout(() => process.exit(0), 2000).unref();
}
process.on("SIGTERM", stop);
process.on("SIGINT", stop);

