import { mkdirSync, readFileSync, writeFileSync, existsSync, chmodSync } from "node:fs";
import { randomBytes } from "node:crypto";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

/** Everything the service reads from its environment, resolved once at start. */
export interface Settings {
  host: string;
  port: number;
  dataDir: string;
  publicUrl: string;
  mediaUrl: string;
  jwtSecret: Buffer;
  accessTtlSecs: number;
  refreshTtlSecs: number;
  signedUrlTtlSecs: number;
  maxUploadBytes: number;
  maxVideoBytes: number;
  maxVideoSecs: number;
  chunkSize: number;
  deleteWindowSecs: number;
  ringTimeoutSecs: number;
  logRequests: boolean;
  /** Lifetime of presigned part-upload URLs. */
  partUrlTtlSecs: number;
  /** Lets tests queue failures of storage requests (POST /test/storage-faults); never on otherwise. */
  storageFaults: boolean;
}

const serviceRoot = resolve(fileURLToPath(new URL("../..", import.meta.url)));

function int(name: string, fallback: number): number {
  const raw = process.env[name];
  if (raw === undefined || raw === "") return fallback;
  const n = Number(raw);
  if (!Number.isInteger(n) || n < 0) throw new Error(`${name} must be a whole number, got "${raw}"`);
  return n;
}

/** The signing secret comes from JWT_SECRET or from a file generated once in the data dir. */
function loadSecret(dataDir: string): Buffer {
  const fromEnv = process.env.JWT_SECRET;
  if (fromEnv) return Buffer.from(fromEnv, "utf8");
  const file = join(dataDir, "signing-secret");
  if (existsSync(file)) return Buffer.from(readFileSync(file, "utf8").trim(), "base64url");
  const secret = randomBytes(48);
  writeFileSync(file, secret.toString("base64url") + "\n", { mode: 0o600 });
  chmodSync(file, 0o600);
  return secret;
}

export function loadSettings(overrides: Partial<Settings> = {}): Settings {
  const host = overrides.host ?? process.env.HOST ?? "127.0.0.1";
  const port = overrides.port ?? int("PORT", 8080);
  const dataDir = resolve(overrides.dataDir ?? process.env.DATA_DIR ?? join(serviceRoot, ".data"));
  mkdirSync(dataDir, { recursive: true });
  const publicUrl = (overrides.publicUrl ?? process.env.PUBLIC_URL ?? `http://localhost:${port}`).replace(/\/$/, "");
  return {
    host,
    port,
    dataDir,
    publicUrl,
    mediaUrl: overrides.mediaUrl ?? process.env.MEDIA_URL ?? "ws://127.0.0.1:7880",
    jwtSecret: overrides.jwtSecret ?? loadSecret(dataDir),
    accessTtlSecs: overrides.accessTtlSecs ?? int("ACCESS_TTL_SECS", 900),
    refreshTtlSecs: overrides.refreshTtlSecs ?? int("REFRESH_TTL_SECS", 60 * 60 * 24 * 60),
    signedUrlTtlSecs: overrides.signedUrlTtlSecs ?? int("SIGNED_URL_TTL_SECS", 3600),
    maxUploadBytes: overrides.maxUploadBytes ?? int("MAX_UPLOAD_BYTES", 26214400),
    maxVideoBytes: overrides.maxVideoBytes ?? int("MAX_VIDEO_BYTES", 26214400),
    maxVideoSecs: overrides.maxVideoSecs ?? int("MAX_VIDEO_SECS", 30),
    chunkSize: overrides.chunkSize ?? int("UPLOAD_CHUNK_SIZE", 5242880),
    deleteWindowSecs: overrides.deleteWindowSecs ?? int("MESSAGE_DELETE_WINDOW_SECS", 300),
    ringTimeoutSecs: overrides.ringTimeoutSecs ?? int("RING_TIMEOUT_SECS", 45),
    logRequests: overrides.logRequests ?? process.env.LOG_REQUESTS === "1",
    partUrlTtlSecs: overrides.partUrlTtlSecs ?? int("PART_URL_TTL_SECS", 900),
    storageFaults: overrides.storageFaults ?? process.env.STORAGE_FAULTS === "1",
  };
}
