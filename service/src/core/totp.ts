import { createHmac, randomBytes, randomInt, createHash, timingSafeEqual } from "node:crypto";

const alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
export const TOTP_STEP_SECS = 30;
export const TOTP_DIGITS = 6;

export function base32Encode(data: Buffer): string {
  let bits = 0, value = 0, out = "";
  for (const byte of data) {
    value = (value << 8) | byte;
    bits += 8;
    while (bits >= 5) {
      out += alphabet[(value >>> (bits - 5)) & 31];
      bits -= 5;
    }
  }
  if (bits > 0) out += alphabet[(value << (5 - bits)) & 31];
  return out;
}

export function base32Decode(text: string): Buffer {
  const clean = text.replace(/=+$/, "").toUpperCase();
  let bits = 0, value = 0;
  const out: number[] = [];
  for (const ch of clean) {
    const idx = alphabet.indexOf(ch);
    if (idx < 0) throw new Error("invalid base32");
    value = (value << 5) | idx;
    bits += 5;
    if (bits >= 8) {
      out.push((value >>> (bits - 8)) & 255);
      bits -= 8;
    }
  }
  return Buffer.from(out);
}

/** RFC 4226 HOTP value for one counter, as a zero-padded decimal. */
export function hotp(key: Buffer, counter: number, digits = TOTP_DIGITS): string {
  const msg = Buffer.alloc(8);
  msg.writeBigUInt64BE(BigInt(counter));
  const mac = createHmac("sha1", key).update(msg).digest();
  const offset = mac[mac.length - 1]! & 0x0f;
  const bin = (mac.readUInt32BE(offset) & 0x7fffffff) % 10 ** digits;
  return bin.toString().padStart(digits, "0");
}

export const totpStep = (ms = Date.now()) => Math.floor(ms / 1000 / TOTP_STEP_SECS);

export function totpCode(secretBase32: string, ms = Date.now()): string {
  return hotp(base32Decode(secretBase32), totpStep(ms));
}

/** The step a code matches within one step of clock drift either way, or null. */
export function matchTotp(secretBase32: string, code: string, ms = Date.now()): number | null {
  const key = base32Decode(secretBase32);
  const now = totpStep(ms);
  for (const step of [now, now - 1, now + 1]) {
    const expected = Buffer.from(hotp(key, step));
    const given = Buffer.from(code);
    if (given.length === expected.length && timingSafeEqual(given, expected)) return step;
  }
  return null;
}

export const newTotpSecret = () => base32Encode(randomBytes(20));

export function provisioningUrl(secret: string, account: string, issuer = "Halvoren"): string {
  const label = encodeURIComponent(`${issuer}:${account}`);
  const q = new URLSearchParams({ secret, issuer, algorithm: "SHA1", digits: String(TOTP_DIGITS), period: String(TOTP_STEP_SECS) });
  return `otpauth://totp/${label}?${q.toString()}`;
}

/** Backup codes are six digits, so they fit the sign-in screen's code field. */
export function newBackupCodes(count = 10): string[] {
  const codes = new Set<string>();
  while (codes.size < count) codes.add(String(randomInt(0, 1_000_000)).padStart(6, "0"));
  return [...codes];
}

export const hashCode = (code: string) => createHash("sha256").update(code).digest("hex");
