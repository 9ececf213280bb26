import { loadSettings } from "../core/settings.ts";
import { openDb } from "../core/db.ts";
import { Service } from "../app/service.ts";
import { seedDemo, demoPeople } from "./demo.ts";

const settings = loadSettings();
const db = openDb(settings.dataDir);
const svc = new Service(db, settings);
const seeded = db.prepare("SELECT value FROM meta WHERE key = 'seeded'").pluck().get();
if (seeded) {
  console.log(`Demo data already present in ${settings.dataDir} (seeded ${seeded}); nothing to do.`);
} else {
  const started = Date.now();
  seedDemo(svc, Number(process.env.SEED_MESSAGES ?? 3000));
  db.prepare("INSERT INTO meta (key, value) VALUES ('seeded', ?)").run(new Date().toISOString());
  const count = db.prepare("SELECT COUNT(*) FROM messages").pluck().get();
  console.log(`Seeded the demo team with ${count} messages in ${Date.now() - started} ms (data in ${settings.dataDir}).`);
}
console.log("\nSign in with one of these numbers (team Halvoren Demo):");
for (const p of demoPeople) console.log(`  ${p.phone.padEnd(14)} ${p.nickname.padEnd(8)} ${p.role}${p.enrolled === false ? "  (first sign-in: scan the QR code shown)" : ""}`);
console.log("\nThe current authenticator code of a number:");
console.log("  npm run --silent code -- +85512000001");
db.close();
