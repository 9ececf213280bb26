// Test-only stand-in for the native SQL bridge: the same four commands over a real SQLite file
// (better-sqlite3), one connection per database, commands answered strictly in the order sent.
import Database from 'better-sqlite3'
import { existsSync, renameSync, rmSync } from 'node:fs'
import { join } from 'node:path'
import type { BridgeInvoke, DatabaseFiles } from '../desktopDriver'

export interface BridgeCall {
  cmd: string
  args: Record<string, unknown>
  /** Sent as a raw body rather than a JSON message. */
  raw: boolean
}

type Hold = { match: (query: string) => boolean; release: Promise<void> }
type Failure = { match: (query: string) => boolean; error: string }

export class SqliteTestBridge {
  readonly calls: BridgeCall[] = []
  /** Every statement that was started, in order, whichever call carried it. */
  readonly statements: string[] = []
  private readonly open = new Map<string, Database.Database>()
  private tail: Promise<unknown> = Promise.resolve()
  private holds: Hold[] = []
  private failures: Failure[] = []
  private releases: Array<() => void> = []

  constructor(readonly directory: string) {}

  /** Answers one command; every call is recorded in `calls` for tests to look at. */
  readonly invoke: BridgeInvoke = <T>(
    cmd: string,
    body: Record<string, unknown> | Uint8Array = {},
    options?: { args?: Record<string, unknown> },
  ) => {
    // As the native bridge: a raw body holds the statement's JSON, the database travels beside it.
    const args = body instanceof Uint8Array ? { ...options?.args, ...JSON.parse(new TextDecoder().decode(body)) } : body
    this.calls.push({ cmd, args, raw: body instanceof Uint8Array })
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
    const values = (args.values as unknown[]) ?? []
    if (cmd !== 'plugin:sql|select' && cmd !== 'plugin:sql|execute') throw `unknown command ${cmd}`
    const statements = splitStatements(query)
    const takes = statements.reduce((sum, s) => sum + s.parameters, 0)
    // As the native bridge: several statements take the values in order and must take them all.
    if (statements.length > 1 && takes !== values.length) throw `the statements take ${takes} values, ${values.length} were given`
    const db = this.database(args.db)
    let rows: unknown[] = []
    let result: [number, number] = [0, 0]
    let used = 0
    for (const { text, parameters } of statements) {
      const own = statements.length > 1 ? values.slice(used, used + parameters) : values
      used += parameters
      // Holds and failures see each statement on its own, as one call may carry a whole transaction.
      const statementText = text.trim()
      this.statements.push(statementText)
      const hold = this.holds.find((h) => h.match(statementText))
      if (hold) {
        this.holds = this.holds.filter((h) => h !== hold)
        await hold.release
      }
      const failure = this.failures.find((f) => f.match(statementText))
      if (failure) throw failure.error
      // Mirrors the native bridge: no other database may be attached.
      if (/^\s*(ATTACH|DETACH)\b/i.test(statementText)) throw 'ATTACH and DETACH are refused'
      try {
        const statement = db.prepare(text)
        if (statement.reader) {
          rows = rows.concat(statement.all(own))
        } else {
          const info = statement.run(own)
          result = [info.changes, Number(info.lastInsertRowid)]
        }
      } catch (error) {
        // The native bridge answers failures as strings.
        throw error instanceof Error ? error.message : String(error)
      }
    }
    return cmd === 'plugin:sql|select' ? rows.map(blobsAsNative) : result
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

/** As the native bridge answers a BLOB: {"$blob": BASE64}. */
function blobsAsNative(row: unknown): unknown {
  if (typeof row !== 'object' || row === null) return row
  const out: Record<string, unknown> = {}
  for (const [column, value] of Object.entries(row)) out[column] = Buffer.isBuffer(value) ? { $blob: value.toString('base64') } : value
  return out
}

/** The statements of a text and their `?` parameters; quotes and comments are skipped over. */
export function splitStatements(sql: string): Array<{ text: string; parameters: number }> {
  const out: Array<{ text: string; parameters: number }> = []
  let start = 0
  let parameters = 0
  const close = (end: number) => {
    const text = sql.slice(start, end)
    if (text.replace(/--[^\n]*|\/\*[\s\S]*?\*\//g, '').trim()) out.push({ text, parameters })
    start = end + 1
    parameters = 0
  }
  for (let i = 0; i < sql.length; i++) {
    const c = sql[i]
    if (c === "'" || c === '"' || c === '`' || c === '[') {
      const end = sql.indexOf(c === '[' ? ']' : c, i + 1)
      i = end < 0 ? sql.length : end
    } else if (c === '-' && sql[i + 1] === '-') {
      const end = sql.indexOf('\n', i)
      i = end < 0 ? sql.length : end
    } else if (c === '/' && sql[i + 1] === '*') {
      const end = sql.indexOf('*/', i + 2)
      i = end < 0 ? sql.length : end + 1
    } else if (c === '?') parameters++
    else if (c === ';') close(i)
  }
  close(sql.length)
  return out
}
