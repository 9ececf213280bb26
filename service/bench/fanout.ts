// 200 sockets in one team, 20,000 messages: messages a second and p99 latency from send to the last member's echo.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir, availableParallelism } from "node:os";
import { join } from "node:path";
import { randomBytes } from "node:crypto";
import { Worker } from "node:worker_threads";
import { fileURLToPath } from "node:url";
import { loadSettings } from "../src/core/settings.ts";
import { openDb } from "../src/core/db.ts";
import { Service } from "../src/app/service.ts";
import { createTeam, sessionFor } from "../src/seed/fixtures.ts";

const SOCKETS = Number(process.env.BENCH_SOCKETS ?? 200);
const MESSAGES = Number(process.env.BENCH_MESSAGES ?? 20000);
const WORKERS = Math.max(1, Math.min(4, availableParallelism() - 2));
const IN_FLIGHT_PER_WORKER = Number(process.env.BENCH_IN_FLIGHT ?? 8);

const dir = mkdtempSync(join(tmpdir(), "halvoren-bench-"));
const secret = randomBytes(32).toString("base64url");
process.env.JWT_SECRET = secret;
const settings = loadSettings({ dataDir: dir, port: 0 });
const db = openDb(dir);
const svc = new Service(db, settings);
const people = Array.from({ length: SOCKETS }, (_, i) => ({ phone: `+855700${String(i).padStart(5, "0")}`, nickname: `User ${i}`, role: (i === 0 ? "owner" : "member") as "owner" | "member" }));
const team = createTeam(svc, "Bench", people);
const tokens = team.users.map((u) => sessionFor(svc, u.userId).token);
const channelId = team.channelIds.general!;
db.close();

const serviceRoot = fileURLToPath(new URL("..", import.meta.url));
const server = spawn(process.execPath, [...(process.env.BENCH_PROFILE ? ["--cpu-prof", "--cpu-prof-dir=" + process.env.BENCH_PROFILE] : []), "--import", "tsx", "src/main.ts"], {
  cwd: serviceRoot, env: { ...process.env, DATA_DIR: dir, PORT: "0", HOST: "127.0.0.1", JWT_SECRET: secret }, stdio: ["ignore", "pipe", "inherit"],
});
// Never leave the service running, whatever ends the benchmark.
process.on("exit", () => server.kill("SIGTERM"));
const port = await new Promise<number>((resolve, reject) => {
  let out = "";
  server.stdout!.on("data", (d) => {
    out += d;
    const m = /listening on http:\/\/[^:]+:(\d+)/.exec(out);
    if (m) resolve(Number(m[1]));
  });
  server.once("exit", (code) => reject(new Error(`service exited with ${code}`)));
});

const perWorker = Math.ceil(SOCKETS / WORKERS);
const workers = Array.from({ length: WORKERS }, (_, w) => {
  const slice = tokens.slice(w * perWorker, (w + 1) * perWorker);
  const first = w * Math.ceil(MESSAGES / WORKERS);
  const count = Math.max(0, Math.min(MESSAGES, (w + 1) * Math.ceil(MESSAGES / WORKERS)) - first);
  return new Worker(new URL("./fanout-worker.mjs", import.meta.url), {
    workerData: { url: `ws://127.0.0.1:${port}/ws/team/${team.teamId}`, tokens: slice, channelId, first, count, total: MESSAGES, inFlight: IN_FLIGHT_PER_WORKER },
  });
});
const ask = (w: Worker, msg: unknown) => new Promise<any>((resolve, reject) => {
  w.once("message", resolve);
  w.once("error", reject);
  w.postMessage(msg);
});
await Promise.all(workers.map((w) => ask(w, "open")));
console.log(`${SOCKETS} sockets open in one team; sending ${MESSAGES} messages from ${WORKERS} client threads (${IN_FLIGHT_PER_WORKER} in flight each)...`);
await Promise.all(workers.map((w) => ask(w, "run")));
const results = await Promise.all(workers.map((w) => ask(w, "collect")));

// For each message: send time (from its sender's thread) and the last arrival over every socket.
const sentAt = new Float64Array(MESSAGES);
const lastAt = new Float64Array(MESSAGES);
const arrivals = new Uint32Array(MESSAGES);
let start = Infinity, end = 0;
for (const r of results) {
  for (let i = 0; i < MESSAGES; i++) {
    if (r.sent[i]) sentAt[i] = r.sent[i];
    if (r.last[i] > lastAt[i]) lastAt[i] = r.last[i];
    arrivals[i] += r.count[i];
  }
  start = Math.min(start, r.start);
  end = Math.max(end, r.end);
}
const lat: number[] = [];
let missing = 0;
for (let i = 0; i < MESSAGES; i++) {
  if (arrivals[i] !== SOCKETS) missing++;
  lat.push(lastAt[i] - sentAt[i]);
}
lat.sort((a, b) => a - b);
const pct = (p: number) => lat[Math.min(lat.length - 1, Math.floor((p / 100) * lat.length))]!;
const secs = (end - start) / 1000;
console.log(`messages: ${MESSAGES}, sockets: ${SOCKETS}, frames delivered: ${arrivals.reduce((a, b) => a + b, 0)}`);
console.log(`throughput: ${(MESSAGES / secs).toFixed(0)} messages/s (${((MESSAGES * SOCKETS) / secs).toFixed(0)} frames/s) over ${secs.toFixed(2)} s`);
console.log(`send to every member's echo: p50 ${pct(50).toFixed(1)} ms, p99 ${pct(99).toFixed(1)} ms, max ${lat[lat.length - 1]!.toFixed(1)} ms`);
if (missing) console.log(`WARNING: ${missing} messages did not reach every socket`);
await Promise.all(workers.map((w) => w.terminate()));
server.kill("SIGTERM");
await new Promise((r) => server.once("exit", r));
rmSync(dir, { recursive: true, force: true });
process.exit(missing ? 1 : 0);
