// The desktop program's driver: statements go through the native SQL bridge, one connection per
// database, run by the bridge in the order sent.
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

export type BridgeInvoke = <T = unknown>(cmd: string, args?: Record<string, unknown>) => Promise<T>

/** File operations the driver needs beside SQL: moving an unreadable database file aside. */
export interface DatabaseFiles {
  moveAside(fileName: string): Promise<void>
}

const OPEN_HINT =
  '[sqlite] could not open the desktop cache. If the command was refused, the window lacks the SQL bridge\'s permission to write.'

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
    const exec = (query: string, values: SqlValue[] = []) =>
      invoke<[number, number]>('plugin:sql|execute', { db, query, values })
    const select = (query: string, values: SqlValue[] = []) =>
      invoke<Row[]>('plugin:sql|select', { db, query, values })

    async function inTransaction(items: StatementItem[], guard?: StatementGuard): Promise<void> {
      if (aborted(guard)) throw abortError()
      await exec('BEGIN IMMEDIATE')
      try {
        for (const item of items) {
          // A job that timed out stops here and rolls back instead of mixing with the next job.
          if (aborted(guard)) throw abortError()
          await exec(item.statement, item.values)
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
