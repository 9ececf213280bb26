// The desktop program's driver: statements go through the native SQL bridge, one connection per
// database, run by the bridge in the order sent.
import { decodeBlobValues } from './blobValues'
import { runUpgrades } from './upgradeRunner'
import type {
  OpenOptions,
  Row,
  SqlValue,
  SqliteConnection,
  SqliteDriver,
  StatementGuard,
  StatementItem,
} from './sqliteDriver'

export type BridgeInvoke = <T = unknown>(
  cmd: string,
  args?: Record<string, unknown> | Uint8Array,
  options?: { args?: Record<string, unknown> },
) => Promise<T>

/** File operations the driver needs beside SQL: moving an unreadable database file aside. */
export interface DatabaseFiles {
  moveAside(fileName: string): Promise<void>
}

const OPEN_HINT =
  '[sqlite] could not open the desktop cache. If the command was refused, the window lacks the SQL bridge\'s permission to write.'

/**
 * Above this size a statement travels as a raw body: the JSON message channel copies large texts
 * slowly, while a raw body and its answer pass through untouched. Small calls are quicker as messages.
 */
export const RAW_BODY_CHARS = 8192

const utf8 = new TextEncoder()

/** Bound values per call: keeps one message well below the bridge's size limit. */
export const VALUES_PER_CALL = 30000

interface BatchCall {
  statements: string[]
  values: SqlValue[]
}

/** Consecutive statements grouped into calls of at most VALUES_PER_CALL values (a larger one goes alone). */
export function batchCalls(items: StatementItem[]): BatchCall[] {
  const calls: BatchCall[] = [{ statements: [], values: [] }]
  for (const item of items) {
    let call = calls[calls.length - 1]
    if (call.statements.length > 0 && call.values.length + item.values.length > VALUES_PER_CALL) {
      call = { statements: [], values: [] }
      calls.push(call)
    }
    call.statements.push(item.statement)
    for (const value of item.values) call.values.push(value)
  }
  return calls
}

export function connectionString(database: string): string {
  return `sqlite:${database}.db`
}

function aborted(guard?: StatementGuard): boolean {
  return guard?.signal?.aborted === true
}

function abortError(): Error {
  return new Error('statement cancelled: the operation timed out')
}

export function createDesktopDriver(invoke: BridgeInvoke, files: DatabaseFiles): SqliteDriver {
  const connections = new Map<string, Promise<SqliteConnection>>()
  let hintLogged = false

  function makeConnection(database: string, db: string): SqliteConnection {
    function send<T>(cmd: string, query: string, values: SqlValue[], alwaysRaw: boolean): Promise<T> {
      const text = JSON.stringify({ query, values })
      if (!alwaysRaw && text.length <= RAW_BODY_CHARS) return invoke<T>(cmd, { db, query, values })
      return invoke<T>(cmd, utf8.encode(text), { args: { db } })
    }
    const exec = (query: string, values: SqlValue[] = []) =>
      send<[number, number]>('plugin:sql|execute', query, values, false)
    // Answers of reads are where the bytes are (pages of whole rows), so reads always go raw.
    const select = async (query: string, values: SqlValue[] = []) =>
      decodeBlobValues(await send<Row[]>('plugin:sql|select', query, values, true))

    // A transaction travels in as few calls as possible: every call costs a trip through the web
    // view's message channel, so one statement per call made bulk writes slow. The bridge runs
    // the statements of one text in order, each with its own values, and stops at the first
    // failure; COMMIT goes on its own once every statement has succeeded.
    async function inTransaction(items: StatementItem[], guard?: StatementGuard): Promise<void> {
      if (aborted(guard)) throw abortError()
      const calls = batchCalls(items)
      calls[0].statements.unshift('BEGIN IMMEDIATE')
      try {
        for (const [index, call] of calls.entries()) {
          // A job that timed out stops here and rolls back instead of mixing with the next job.
          if (index > 0 && aborted(guard)) throw abortError()
          // On a line of its own, so that a statement ending in a comment cannot swallow it.
          await exec(call.statements.join('\n;\n'), call.values)
        }
        if (aborted(guard)) throw abortError()
        await exec('COMMIT')
      } catch (error) {
        await exec('ROLLBACK').catch(() => undefined)
        throw error
      }
    }

    async function oneByOne(items: StatementItem[], guard?: StatementGuard): Promise<void> {
      for (const item of items) {
        if (aborted(guard)) throw abortError()
        await exec(item.statement, item.values)
      }
    }

    const conn: SqliteConnection = {
      async query(sql, values = [], guard) {
        if (aborted(guard)) throw abortError()
        return { values: await select(sql, values) }
      },
      async run(sql, values, transaction, guard) {
        const item = [{ statement: sql, values }]
        await (transaction ? inTransaction(item, guard) : oneByOne(item, guard))
        return {}
      },
      async executeSet(set, transaction, guard) {
        await (transaction ? inTransaction(set, guard) : oneByOne(set, guard))
        return {}
      },
      async execute(statements, guard) {
        await oneByOne(statements.map((statement) => ({ statement, values: [] })), guard)
        return {}
      },
      async close() {
        connections.delete(database)
        await invoke('plugin:sql|close', { db })
      },
      async delete() {
        const tables = await select(
          "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'",
        )
        const drops = tables.map((row) => ({
          statement: `DROP TABLE IF EXISTS "${String(row.name).replaceAll('"', '""')}"`,
          values: [],
        }))
        await inTransaction([...drops, { statement: 'PRAGMA user_version = 0', values: [] }])
      },
    }
    return conn
  }

  async function load(database: string): Promise<SqliteConnection> {
    const db = await invoke<string>('plugin:sql|load', { db: connectionString(database) })
    const conn = makeConnection(database, typeof db === 'string' && db ? db : connectionString(database))
    try {
      await conn.query('PRAGMA journal_mode = WAL')
      await conn.query('PRAGMA synchronous = NORMAL')
    } catch (error) {
      console.warn('[sqlite] pragmas not applied; continuing on defaults', String(error))
    }
    return conn
  }

  function connectionFor(database: string): Promise<SqliteConnection> {
    let pending = connections.get(database)
    if (!pending) {
      pending = load(database)
      connections.set(database, pending)
      pending.catch(() => connections.delete(database))
    }
    return pending
  }

  async function closeDatabase(database: string): Promise<void> {
    const pending = connections.get(database)
    if (!pending) return
    connections.delete(database)
    const conn = await pending.catch(() => null)
    if (conn) await invoke('plugin:sql|close', { db: connectionString(database) })
  }

  return {
    async open({ database, version, upgrades }: OpenOptions) {
      try {
        const conn = await connectionFor(database)
        await runUpgrades(conn, version, upgrades)
        return conn
      } catch (error) {
        if (!hintLogged) {
          hintLogged = true
          console.warn(OPEN_HINT, String(error))
        }
        throw error
      }
    },
    close: closeDatabase,
    async deleteDatabase(database) {
      const conn = await connectionFor(database)
      await conn.delete()
    },
    async discardDatabase(database) {
      await closeDatabase(database).catch(() => undefined)
      await files.moveAside(`${database}.db`)
    },
  }
}
