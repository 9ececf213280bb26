import { loadSettings } from "../core/settings.ts";
import { openDb } from "../core/db.ts";
import { totpCode, TOTP_STEP_SECS } from "../core/totp.ts";

const phone = process.argv[2];
if (!phone) {
  console.error("usage: npm run --silent code -- <phone, e.g. +85512000001>");
  process.exit(2);
}
const db = openDb(loadSettings().dataDir);
const row = db.prepare("SELECT totp_secret FROM users WHERE phone = ?").get(phone.trim()) as { totp_secret: string | null } | undefined;
db.close();
if (!row?.totp_secret) {
  console.error(row ? `${phone} has not set up an authenticator yet` : `no account uses ${phone}`);
  process.exit(1);
}
const left = TOTP_STEP_SECS - (Math.floor(Date.now() / 1000) % TOTP_STEP_SECS);
console.log(totpCode(row.totp_secret));
if (process.stdout.isTTY) console.error(`(valid for ${left} more seconds)`);
