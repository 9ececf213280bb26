// Client thread of the fan-out benchmark: plain JavaScript so it runs in a worker without a loader.
import { parentPort, workerData } from "node:worker_threads";
import WebSocket from "ws";

const { url, tokens, channelId, first, count, total, inFlight } = workerData;
const now = () => performance.timeOrigin + performance.now();
const sent = new Float64Array(total);
const last = new Float64Array(total);
const arrivals = new Uint32Array(total);
let sockets = [];
let next = first;
let pending = 0;
let done = 0;
let start = 0;
let end = 0;
let finish = null;

function sendOne() {
  if (next >= first + count) return;
  const i = next++;
  const ws = sockets[i % sockets.length];
  pending++;
  sent[i] = now();
  ws.send(JSON.stringify({ type: "send_message", payload: { channel_id: channelId, content: `b:${i}`, temp_id: `bench-${i}`, mentions: [] } }));
}

function onFrame(data) {
  const text = data.toString();
  // Cheap parse: only the index and whether this is the sender's own echo matter.
  const at = text.indexOf('"content":"b:');
  if (at < 0) return;
  const i = parseInt(text.slice(at + 13), 10);
  const t = now();
  arrivals[i]++;
  if (t > last[i]) last[i] = t;
  if (t > end) end = t;
  if (i >= first && i < first + count && text.includes(`"temp_id":"bench-${i}"`)) {
    pending--;
    done++;
    if (done === count) finish?.();
    else sendOne();
  }
}

async function open() {
  sockets = await Promise.all(tokens.map((token) => new Promise((resolve, reject) => {
    const ws = new WebSocket(`${url}?token=${encodeURIComponent(token)}`, { perMessageDeflate: false });
    ws.on("message", onFrame);
    ws.once("open", () => resolve(ws));
    ws.once("error", reject);
  })));
}

async function run() {
  start = now();
  await new Promise((resolve) => {
    finish = resolve;
    if (count === 0) return resolve();
    for (let k = 0; k < inFlight; k++) sendOne();
  });
  return "sent";
}

/** Waits until every message reached every socket of this thread (or 10 s), then reports. */
async function collect() {
  const expected = total * sockets.length;
  const deadline = Date.now() + 10_000;
  const received = () => arrivals.reduce((a, b) => a + b, 0);
  while (received() < expected && Date.now() < deadline) await new Promise((r) => setTimeout(r, 20));
  return { sent, last, count: arrivals, start, end };
}

parentPort.on("message", async (msg) => {
  if (msg === "open") {
    await open();
    parentPort.postMessage("ready");
  } else if (msg === "run") {
    parentPort.postMessage(await run());
  } else if (msg === "collect") {
    parentPort.postMessage(await collect());
  }
});
