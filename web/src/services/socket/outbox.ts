// Frames that could not be sent, per team, kept across restarts until the service confirms them.
// Every change of one team's list runs on that team's own chain, so two writers never interleave
// their read and write.
import { getPref, parseStoredList, removePref, setPref } from '@/services/storage/keyValueStore'
import { PREF } from '@/services/storage/preferenceKeys'
import { storageKeys } from '@/services/storage/storageKeys'

export interface OutboxItem {
  id: string
  payload: Record<string, unknown>
  createdAt: number
}

const chains = new Map<string, Promise<unknown>>()

function serial<T>(team: string, step: () => Promise<T>): Promise<T> {
  const next = (chains.get(team) ?? Promise.resolve()).then(step, step)
  chains.set(
    team,
    next.catch(() => undefined),
  )
  return next
}

function isItem(value: unknown): value is OutboxItem {
  if (!value || typeof value !== 'object') return false
  const item = value as Partial<OutboxItem>
  return typeof item.id === 'string' && !!item.payload && typeof item.payload === 'object'
}

function readList(text: string | null): OutboxItem[] {
  return parseStoredList(text).filter(isItem)
}

async function read(team: string): Promise<OutboxItem[]> {
  return readList(await getPref(storageKeys.outbox(team)))
}

async function write(team: string, items: OutboxItem[]): Promise<void> {
  await setPref(storageKeys.outbox(team), JSON.stringify(items))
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
  return serial(team, () => read(team))
}

export const listOutbox = loadOutbox

export function saveOutbox(team: string, items: OutboxItem[]): Promise<void> {
  return serial(team, () => write(team, items))
}

export function enqueueOutbox(team: string, frame: Record<string, unknown>): Promise<OutboxItem> {
  return serial(team, async () => {
    const now = Date.now()
    const item: OutboxItem = { id: newItemId(now), payload: frame, createdAt: now }
    await write(team, [...(await read(team)), item])
    return item
  })
}

export function removeFromOutbox(team: string, id: string): Promise<void> {
  return serial(team, async () => {
    const items = await read(team)
    const rest = items.filter((item) => item.id !== id)
    if (rest.length !== items.length) await write(team, rest)
  })
}

/** Drops the items whose frame carries this `temp_id`; answers whether any was stored. */
export function confirmInOutbox(team: string, tempId: string): Promise<boolean> {
  return serial(team, async () => {
    const items = await read(team)
    const rest = items.filter((item) => frameTempId(item.payload) !== tempId)
    if (rest.length === items.length) return false
    await write(team, rest)
    return true
  })
}

export function clearOutbox(team: string): Promise<void> {
  return serial(team, () => removePref(storageKeys.outbox(team)))
}

/** Moves the outbox once shared by all teams in front of this team's own items. */
export function migrateLegacyOutbox(team: string): Promise<void> {
  return serial(team, async () => {
    const legacyText = await getPref(PREF.legacyOutbox)
    if (legacyText === null) return
    const legacy = readList(legacyText)
    // The merged list is written before the old key goes, so a failed write loses nothing.
    if (legacy.length > 0) await write(team, [...legacy, ...(await read(team))])
    await removePref(PREF.legacyOutbox)
  })
}
