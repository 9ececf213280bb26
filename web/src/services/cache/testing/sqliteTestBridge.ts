// Test-only stand-in for the native SQL bridge: the same four commands over a real SQLite file
// (better-sqlite3), one connection per database, commands answered strictly in the order sent.
import Database from 'better-sqlite3'
import { existsSync, renameSync, rmSync } from 'node:fs'
import { join } from 'node:path'
import type { BridgeInvoke, DatabaseFiles } from '../desktopDriver'

export interface BridgeCall {
  cmd: string
  args: Record<string, unknown>
}

type Hold = { match: (query: string) => boolean; release: Promise<void> }
type Failure = { match: (query: string) => boolean; error: string }

export class SqliteTestBridge {
  readonly calls: BridgeCall[] = []
  private readonly open = new Map<string, Database.Database>()
  private tail: Promise<unknown> = Promise.resolve()
  private holds: Hold[] = []
  private failures: Failure[] = []
  private releases: Array<() => void> = []

  constructor(readonly directory: string) {}

  /** Answers one command; every call is recorded in `calls` for tests to look at. */
  readonly invoke: BridgeInvoke = <T>(cmd: string, args: Record<string, unknown> = {}) => {
    this.calls.push({ cmd, args })
    const result = this.tail.then(() => this.handle(cmd, args))
    this.tail = result.catch(() => undefined)
    return result as Promise<T>
  }

  readonly files: DatabaseFiles = {
    moveAside: async (fileName: string) => {
      const path = join(this.directory, fileName)
      if (existsSync(path)) renameSync(path, `${path}.unreadable-${Date.now()}`)
      for (const suffix of ['-wal', '-shm']) rmSync(path + suffix, { force: true })
    },
  }

  /** Holds the first statement that matches until the returned function is called. */
  holdNext(match: (query: string) => boolean): () => void {
    let release!: () => void
    const hold: Hold = { match, release: new Promise<void>((resolve) => (release = resolve)) }
    this.holds.push(hold)
    this.releases.push(release)
    return release
  }

  /** Lets every held statement go, so a stalled test can close the database. */
  releaseAll(): void {
    this.holds = []
    for (const release of this.releases) release()
    this.releases = []
  }

  /** Every statement that matches fails with `error` until cleared. */
  failWhen(match: (query: string) => boolean, error = 'disk I/O error'): void {
    this.failures.push({ match, error })
  }

  clearFailures(): void {
    this.failures = []
  }

  /** A second connection onto the same file, for looking at what the cache left behind. */
  inspect(fileName = 'halvoren_cache.db'): Database.Database {
    return new Database(join(this.directory, fileName))
  }

  closeAll(): void {
    for (const db of this.open.values()) db.close()
    this.open.clear()
  }

  private database(db: unknown): Database.Database {
    const conn = this.open.get(String(db))
    if (!conn) throw new Error(`database ${String(db)} is not loaded`)
    return conn
  }

  private async handle(cmd: string, args: Record<string, unknown>): Promise<unknown> {
    // Answer asynchronously, as the native bridge does, without depending on timers that tests fake.
    await Promise.resolve()
    if (cmd === 'plugin:sql|load') return this.load(String(args.db))
    if (cmd === 'plugin:sql|close') {
      this.open.get(String(args.db))?.close()
      this.open.delete(String(args.db))
      return true
    }
    const query = String(args.query)
    const hold = this.holds.find((h) => h.match(query))
    if (hold) {
      this.holds = this.holds.filter((h) => h !== hold)
      await hold.release
    }
    const failure = this.failures.find((f) => f.match(query))
    if (failure) throw failure.error
    // Mirrors the native bridge: no other database may be attached.
    if (/^\s*(ATTACH|DETACH)\b/i.test(query)) throw 'ATTACH and DETACH are refused'
    const values = (args.values as unknown[]) ?? []
    try {
      const statement = this.database(args.db).prepare(query)
      if (cmd === 'plugin:sql|select') return statement.reader ? statement.all(values) : (statement.run(values), [])
      if (cmd === 'plugin:sql|execute') {
        if (statement.reader) {
          statement.all(values)
          return [0, 0]
        }
        const info = statement.run(values)
        return [info.changes, Number(info.lastInsertRowid)]
      }
    } catch (error) {
      // The native bridge answers failures as strings.
      throw error instanceof Error ? error.message : String(error)
    }
    throw `unknown command ${cmd}`
  }

  private load(db: string): string {
    const match = /^sqlite:([A-Za-z0-9_.-]+)$/.exec(db)
    if (!match || match[1].includes('..')) throw `refused database name ${db}`
    if (!this.open.has(db)) {
      this.open.set(db, new Database(join(this.directory, match[1])))
    }
    return db
  }
}
