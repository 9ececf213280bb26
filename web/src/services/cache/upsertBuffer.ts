// Live message updates are gathered for a moment and written as one batch per channel.
import { currentCacheTeam, isCacheEnabled } from './cacheStatus'
import { isCacheable, type CachedMessage } from './messageRows'
import { writeMessages } from './messageWrites'

export const UPSERT_DELAY_MS = 400

export interface BufferedUpsert {
  channelId: string
  /** The team at the time of the update, not at the time of the flush. */
  teamId: string | null
  message: CachedMessage
}

const buffer = new Map<string, BufferedUpsert>()
let timer: ReturnType<typeof setTimeout> | null = null

export function queueUpsert(
  channelId: string,
  message: CachedMessage,
  teamId: string | null = currentCacheTeam(),
): void {
  if (!isCacheEnabled() || !isCacheable(message)) return
  buffer.set(message.id, { channelId, teamId, message })
  timer ??= setTimeout(() => void flush(), UPSERT_DELAY_MS)
}

async function flush(): Promise<void> {
  timer = null
  const groups = new Map<string, BufferedUpsert[]>()
  for (const entry of buffer.values()) {
    const key = JSON.stringify([entry.teamId, entry.channelId])
    groups.set(key, [...(groups.get(key) ?? []), entry])
  }
  buffer.clear()
  for (const entries of groups.values()) {
    const { channelId, teamId } = entries[0]
    await writeMessages(
      channelId,
      teamId,
      entries.map((e) => e.message),
    )
  }
}

export function dropBufferedWhere(test: (entry: BufferedUpsert) => boolean): void {
  for (const [id, entry] of buffer) if (test(entry)) buffer.delete(id)
}

export function clearUpsertBuffer(): void {
  buffer.clear()
  if (timer) clearTimeout(timer)
  timer = null
}
