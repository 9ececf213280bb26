// The contract every SQLite driver offers the cache, and the choice of driver for this run.

export type SqlValue = string | number | null

export interface UpgradeStep {
  toVersion: number
  statements: string[]
}

export interface StatementItem {
  statement: string
  values: SqlValue[]
}

export type Row = Record<string, unknown>

/** Lets the queue stop a timed-out job between two statements. */
export interface StatementGuard {
  signal?: AbortSignal
}

export interface SqliteConnection {
  query(sql: string, values?: SqlValue[], guard?: StatementGuard): Promise<{ values: Row[] }>
  run(sql: string, values: SqlValue[], inTransaction: boolean, guard?: StatementGuard): Promise<object>
  executeSet(set: StatementItem[], inTransaction: boolean, guard?: StatementGuard): Promise<object>
  execute(statements: string[], guard?: StatementGuard): Promise<object>
  close(): Promise<void>
  /** Drops every table and resets the version to 0. */
  delete(): Promise<void>
}

export interface OpenOptions {
  database: string
  version: number
  upgrades: UpgradeStep[]
}

export interface SqliteDriver {
  open(options: OpenOptions): Promise<SqliteConnection>
  close(database: string): Promise<void>
  deleteDatabase(database: string): Promise<void>
  /** Moves a database file that cannot be read aside, so the next open starts from an empty file. */
  discardDatabase(database: string): Promise<void>
}

export type PlatformKind = 'desktop' | 'native' | 'web'

export type DriverLoaders = Partial<Record<PlatformKind, () => Promise<SqliteDriver>>>

export const NO_DRIVER_ERROR = 'no sqlite driver for this platform'

let chosen: Promise<SqliteDriver> | null = null

/** Chooses the driver once per run; the plain web has none. */
export function chooseDriver(platform: PlatformKind, loaders: DriverLoaders): Promise<SqliteDriver> {
  if (!chosen) {
    const load = loaders[platform]
    chosen = load ? load() : Promise.reject(new Error(NO_DRIVER_ERROR))
    // A failed load is not remembered, so a later open may try again.
    chosen.catch(() => {
      chosen = null
    })
  }
  return chosen
}

export function forgetDriver(): void {
  chosen = null
}
