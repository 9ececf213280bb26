// Where the outbox's lists are kept. In the desktop program that is a small SQLite database of its
// own behind the native bridge: the web view writes local storage to disk late, so a program killed
// just after a send would lose the message there, while a statement the bridge has run is on disk.
// The cache database is not used: it is thrown away on a self-heal or an identity change, and its
// queue may hold a write behind long jobs. The plain web keeps the lists in the preferences.
import { isDesktop } from '@/services/platform/platformDetect'
import { getPref, removePref, setPref } from '@/services/storage/keyValueStore'
import type { SqliteConnection, SqliteDriver } from '@/services/cache/sqliteDriver'

export interface OutboxStore {
  /** The text stored under the key; null when there is none. */
  read(key: string): Promise<string | null>
  /** Replaces the text; the write is on its way before this returns. */
  write(key: string, text: string): Promise<void>
  remove(key: string): Promise<void>
  /** Every list of every team goes (sign-out). */
  removeAll(): Promise<void>
  /** False for the preferences themselves; otherwise they are an older location to move lists from. */
  readonly separate: boolean
}

export const OUTBOX_DATABASE = 'halvoren_outbox'
export const OUTBOX_VERSION = 1
export const OUTBOX_UPGRADES = [
  { toVersion: 1, statements: ['CREATE TABLE IF NOT EXISTS queues (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)'] },
]

export const prefsOutboxStore: OutboxStore = {
  read: (key) => getPref(key),
  write: (key, text) => setPref(key, text),
  remove: (key) => removePref(key),
  // The sign-out wipe of the preferences removes every team's key.
  async removeAll() {},
  separate: false,
}

export function sqlOutboxStore(conn: SqliteConnection): OutboxStore {
  return {
    async read(key) {
      const { values } = await conn.query('SELECT value FROM queues WHERE key = ?', [key])
      const value = values[0]?.value
      return typeof value === 'string' ? value : null
    },
    async write(key, text) {
      await conn.run('INSERT INTO queues (key, value) VALUES (?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value', [key, text], false)
    },
    async remove(key) {
      await conn.run('DELETE FROM queues WHERE key = ?', [key], false)
    },
    async removeAll() {
      await conn.run('DELETE FROM queues', [], false)
    },
    separate: true,
  }
}

export async function openSqlOutboxStore(driver: SqliteDriver): Promise<OutboxStore> {
  const conn = await driver.open({ database: OUTBOX_DATABASE, version: OUTBOX_VERSION, upgrades: OUTBOX_UPGRADES })
  return sqlOutboxStore(conn)
}

async function defaultStore(): Promise<OutboxStore> {
  if (!isDesktop()) return prefsOutboxStore
  try {
    const [{ createDesktopDriver }, { desktopDatabaseFiles }, { invoke }] = await Promise.all([
      import('@/services/cache/desktopDriver'),
      import('@/services/cache/desktopDatabaseFiles'),
      import('@/services/platform/bridge'),
    ])
    return await openSqlOutboxStore(createDesktopDriver(invoke, desktopDatabaseFiles))
  } catch (error) {
    // Still kept for this run and, later, by the web view; only a crash right after a send may lose it.
    console.warn('[outbox] database unavailable, keeping unsent messages in local storage', String(error))
    return prefsOutboxStore
  }
}

let chosen: Promise<OutboxStore> | null = null
let factory: () => Promise<OutboxStore> = defaultStore

export function outboxStore(): Promise<OutboxStore> {
  return (chosen ??= factory())
}

/** Tests hand in their own store; the next use opens it. */
export function useOutboxStore(make: () => Promise<OutboxStore>): void {
  factory = make
  chosen = null
}
