// Opening, re-opening and closing the cache database, with the self-heal and the identity check.
import { attachQueueHost, releaseUnsettled } from './cacheQueue'
import { cacheEnvironment } from './cacheEnvironment'
import { cacheStatus, onPlainWeb } from './cacheStatus'
import { chooseDriver, forgetDriver, type SqliteConnection, type SqliteDriver } from './sqliteDriver'
import { CACHE_DATABASE, FULL_CREATION, SCHEMA_VERSION } from './schema'
import { CACHE_UPGRADES } from './upgrades'
import { clearUpsertBuffer } from './upsertBuffer'

export const OPEN_LIMIT_MS = 15000
const RETRIES_PER_RUN = 2

/** Tables the identity check empties; `meta` is rewritten instead. */
const IDENTITY_TABLES = [
  'messages', 'channel_state', 'file_cache', 'folders', 'message_folder', 'file_meta', 'board_list', 'board_doc',
]

export { isCacheEnabled, isCacheDisabled, setCacheTeam, currentCacheTeam } from './cacheStatus'

// `user` and `disabled` live in the shared status, so the writers read them without this module.
const status = cacheStatus
const state = {
  driver: null as SqliteDriver | null,
  connection: null as SqliteConnection | null,
  opening: null as Promise<void> | null,
  wipedForIdentity: false,
  retriesLeft: RETRIES_PER_RUN,
  /** Bumped by every open and close, so a late open cannot install a stale connection. */
  generation: 0,
}

attachQueueHost({
  usable: () => !onPlainWeb() && !status.disabled,
  async connection() {
    if (state.opening) await state.opening
    return state.connection
  },
  stuck() {
    console.warn('[messageCache] disabled', 'a timed-out operation never finished')
    status.disabled = true
    state.connection = null
  },
})

export function wasWipedForIdentity(): boolean {
  return state.wipedForIdentity
}

export function openCache(userId: string): Promise<void> {
  if (onPlainWeb() || status.disabled) return Promise.resolve()
  if (state.opening && status.user === userId) return state.opening
  status.user = userId
  const generation = ++state.generation
  state.connection = null
  state.opening = withOpenLimit(openWithRecovery(userId, generation), generation)
  return state.opening
}

export function reopenCache(): Promise<void> {
  if (!status.disabled || status.user === null || state.retriesLeft <= 0) return Promise.resolve()
  state.retriesLeft--
  status.disabled = false
  state.opening = null
  releaseUnsettled()
  return openCache(status.user)
}

export async function closeCache(): Promise<void> {
  clearUpsertBuffer()
  const { connection, driver } = state
  state.generation++
  state.connection = null
  state.driver = null
  state.opening = null
  status.user = null
  try {
    if (connection) await connection.close()
    if (driver) await driver.close(CACHE_DATABASE)
  } catch (error) {
    console.warn('[messageCache] close failed', String(error))
  }
  forgetDriver()
}

async function withOpenLimit(open: Promise<void>, generation: number): Promise<void> {
  let handle: ReturnType<typeof setTimeout> | undefined
  const limit = new Promise<'late'>((resolve) => {
    handle = setTimeout(() => resolve('late'), OPEN_LIMIT_MS)
  })
  const outcome = await Promise.race([open.then(() => 'done' as const), limit])
  clearTimeout(handle)
  if (outcome === 'late' && generation === state.generation) {
    console.warn(`[messageCache] open timed out after ${OPEN_LIMIT_MS}ms`)
    state.generation++
    status.disabled = true
    state.connection = null
  }
}

async function openWithRecovery(userId: string, generation: number): Promise<void> {
  const env = cacheEnvironment()
  let driver: SqliteDriver | null = null
  let conn: SqliteConnection | null = null
  try {
    driver = await chooseDriver(env.platform, env.driverLoaders)
    conn = await prepare(driver, userId)
  } catch (error) {
    // An open that was closed or gave up meanwhile must not touch the file any more.
    if (generation !== state.generation) return
    console.warn('[messageCache] open failed, recreating', String(error))
    try {
      driver = driver ?? (await chooseDriver(env.platform, env.driverLoaders))
      await recreate(driver)
      conn = await prepare(driver, userId)
    } catch (again) {
      console.warn('[messageCache] disabled', String(again))
      if (generation === state.generation) status.disabled = true
      return
    }
  }
  if (generation !== state.generation) return
  state.driver = driver
  state.connection = conn
}

async function prepare(driver: SqliteDriver, userId: string): Promise<SqliteConnection> {
  const conn = await driver.open({ database: CACHE_DATABASE, version: SCHEMA_VERSION, upgrades: CACHE_UPGRADES })
  await selfHeal(conn)
  await checkIdentity(conn, userId)
  return conn
}

/** Empties the database; a file that cannot even be read is moved aside instead. */
async function recreate(driver: SqliteDriver): Promise<void> {
  try {
    await driver.deleteDatabase(CACHE_DATABASE)
  } catch {
    await driver.discardDatabase(CACHE_DATABASE)
  }
}

async function selfHeal(conn: SqliteConnection): Promise<void> {
  const { values } = await conn.query("SELECT name FROM sqlite_master WHERE type IN ('table', 'index')")
  const present = new Set(values.map((row) => String(row.name)))
  if (FULL_CREATION.every(([name]) => present.has(name))) return
  await conn.execute(FULL_CREATION.map(([, statement]) => statement))
}

async function checkIdentity(conn: SqliteConnection, userId: string): Promise<void> {
  const apiBase = cacheEnvironment().apiBase
  const { values } = await conn.query("SELECT key, value FROM meta WHERE key IN ('user_id', 'api_base')")
  const meta = new Map(values.map((row) => [String(row.key), row.value]))
  if (meta.get('user_id') === userId && meta.get('api_base') === apiBase) return
  await conn.executeSet(
    [
      ...IDENTITY_TABLES.map((table) => ({ statement: `DELETE FROM ${table}`, values: [] })),
      {
        statement: "INSERT OR REPLACE INTO meta (key, value) VALUES ('user_id', ?), ('api_base', ?)",
        values: [userId, apiBase],
      },
    ],
    true,
  )
  state.wipedForIdentity = true
}
