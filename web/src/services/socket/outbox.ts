// Every message frame of a team, kept from the moment it is sent until the service answers it,
// across reconnects and restarts. Each team's list is held in memory once read; a change updates
// that copy at once and sends the whole list to the store right away, so the write is on its way
// before the caller goes on, and writes reach the store in the order the changes were made.
import { getPref, parseStoredList, removePref } from '@/services/storage/keyValueStore'
import { PREF } from '@/services/storage/preferenceKeys'
import { storageKeys } from '@/services/storage/storageKeys'
import { outboxStore, type OutboxStore } from './outboxStore'

export interface OutboxItem {
  id: string
  payload: Record<string, unknown>
  createdAt: number
}

interface TeamList {
  items: OutboxItem[] | null
  /** Changes asked for while the list is being read, in order; each is told whether it was read. */
  waiting: Array<(read: boolean) => void>
  reading: boolean
  store: OutboxStore | null
}

const teams = new Map<string, TeamList>()

function listOf(team: string): TeamList {
  let list = teams.get(team)
  if (!list) teams.set(team, (list = { items: null, waiting: [], reading: false, store: null }))
  return list
}

type Held = TeamList & { items: OutboxItem[]; store: OutboxStore }

/** Runs `step` on the held list: at once when it was read, else once it is. */
function withList<T>(team: string, step: (list: Held) => Promise<T>): Promise<T> {
  const list = listOf(team)
  if (list.items && list.store) return step(list as Held)
  return new Promise<T>((resolve, reject) => {
    list.waiting.push((wasRead) => {
      if (wasRead) step(list as Held).then(resolve, reject)
      else reject(new Error('the unsent messages could not be read'))
    })
    if (!list.reading) void read(team, list)
  })
}

async function read(team: string, list: TeamList): Promise<void> {
  list.reading = true
  try {
    const store = await outboxStore()
    const items = await readStored(store, storageKeys.outbox(team))
    list.store = store
    list.items = items
  } catch (error) {
    console.error('[outbox] could not read the unsent messages', team, error)
  } finally {
    list.reading = false
  }
  // A list that could not be read stays unread: the next change tries again, nothing is overwritten.
  for (const run of list.waiting.splice(0)) run(list.items !== null)
}

function isItem(value: unknown): value is OutboxItem {
  if (!value || typeof value !== 'object') return false
  const item = value as Partial<OutboxItem>
  return typeof item.id === 'string' && !!item.payload && typeof item.payload === 'object'
}

function parseItems(text: string | null): OutboxItem[] {
  return parseStoredList(text).filter(isItem)
}

/** Older items go in front of the held ones; an id already held is not taken twice. */
function inFront(older: OutboxItem[], items: OutboxItem[]): OutboxItem[] {
  const held = new Set(items.map((item) => item.id))
  return [...older.filter((item) => !held.has(item.id)), ...items]
}

/** Reads a team's list; what an older build left in local storage is moved over first. */
async function readStored(store: OutboxStore, key: string): Promise<OutboxItem[]> {
  const items = parseItems(await store.read(key))
  if (!store.separate) return items
  const oldText = await getPref(key)
  if (oldText === null) return items
  const merged = inFront(parseItems(oldText), items)
  // Written before the old copy goes, so a failed write loses nothing.
  if (merged.length !== items.length) await store.write(key, JSON.stringify(merged))
  await removePref(key)
  return merged
}

function replace(team: string, list: Held, items: OutboxItem[]): Promise<void> {
  list.items = items
  return list.store.write(storageKeys.outbox(team), JSON.stringify(items))
}

function newItemId(now: number): string {
  return `${now}-${Math.random().toString(36).slice(2)}`
}

/** The frame's `temp_id`, when it has one: the service echoes it back once it stored the message. */
export function frameTempId(frame: Record<string, unknown>): string | null {
  const payload = frame.payload as { temp_id?: unknown } | undefined
  return payload && typeof payload.temp_id === 'string' && payload.temp_id ? payload.temp_id : null
}

export function loadOutbox(team: string): Promise<OutboxItem[]> {
  return withList(team, async (list) => [...list.items])
}

export const listOutbox = loadOutbox

/** The list as held now, without waiting; null before it was read. */
export function heldOutbox(team: string): readonly OutboxItem[] | null {
  return teams.get(team)?.items ?? null
}

export function saveOutbox(team: string, items: OutboxItem[]): Promise<void> {
  return withList(team, (list) => replace(team, list, [...items]))
}

/**
 * Keeps a frame. A frame whose `temp_id` is already kept is not kept twice (a retry of a message
 * still waiting); the item already held is answered.
 */
export function enqueueOutbox(team: string, frame: Record<string, unknown>): Promise<OutboxItem> {
  return withList(team, async (list) => {
    const tempId = frameTempId(frame)
    const kept = tempId ? list.items.find((item) => frameTempId(item.payload) === tempId) : undefined
    if (kept) return kept
    const now = Date.now()
    const item: OutboxItem = { id: newItemId(now), payload: frame, createdAt: now }
    await replace(team, list, [...list.items, item])
    return item
  })
}

export function removeFromOutbox(team: string, id: string): Promise<void> {
  return withList(team, async (list) => {
    const rest = list.items.filter((item) => item.id !== id)
    if (rest.length !== list.items.length) await replace(team, list, rest)
  })
}

/** Drops the items whose frame carries this `temp_id`; answers whether any was kept. */
export function confirmInOutbox(team: string, tempId: string): Promise<boolean> {
  return withList(team, async (list) => {
    const rest = list.items.filter((item) => frameTempId(item.payload) !== tempId)
    if (rest.length === list.items.length) return false
    await replace(team, list, rest)
    return true
  })
}

export function clearOutbox(team: string): Promise<void> {
  return withList(team, async (list) => {
    list.items = []
    await list.store.remove(storageKeys.outbox(team))
  })
}

/** Sign-out: the lists of every team go. */
export async function clearAllOutboxes(): Promise<void> {
  for (const list of teams.values()) if (list.items) list.items = []
  await (await outboxStore()).removeAll()
}

/** Moves the outbox once shared by all teams in front of this team's own items. */
export function migrateLegacyOutbox(team: string): Promise<void> {
  return withList(team, async (list) => {
    const legacyText = await getPref(PREF.legacyOutbox)
    if (legacyText === null) return
    const legacy = parseItems(legacyText)
    // The merged list is written before the old key goes, so a failed write loses nothing.
    if (legacy.length > 0) await replace(team, list, inFront(legacy, list.items))
    await removePref(PREF.legacyOutbox)
  })
}

/** Test-only: forgets the lists held in memory, as a restart does. */
export function forgetHeldOutboxes(): void {
  teams.clear()
}
