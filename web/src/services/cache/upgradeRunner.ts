import type { SqliteConnection, UpgradeStep } from './sqliteDriver'

/** Brings a database to `target` in one transaction; a database from a newer build is left alone. */
export async function runUpgrades(conn: SqliteConnection, target: number, upgrades: UpgradeStep[]): Promise<void> {
  const { values } = await conn.query('PRAGMA user_version')
  const current = Number(values[0]?.user_version ?? 0) || 0
  if (current >= target) return
  const steps = [...upgrades]
    .sort((a, b) => a.toVersion - b.toVersion)
    .filter((step) => step.toVersion > current && step.toVersion <= target)
  const set = steps.flatMap((step) => step.statements.map((statement) => ({ statement, values: [] })))
  // PRAGMA takes no bound values; the target is our own integer.
  set.push({ statement: `PRAGMA user_version = ${Math.trunc(target)}`, values: [] })
  await conn.executeSet(set, true)
}
