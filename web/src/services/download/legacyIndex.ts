// Earlier versions kept the download index as one JSON list in the preferences; it moves into SQLite once.
import { PREF } from '@/services/storage/preferenceKeys'
import { kindFor, type CacheEntry } from './cacheEntries'
import { writeRows } from './cacheIndex'
import { state } from './downloadCore'
import { downloadEnvironment } from './downloadEnvironment'

export const ROWS_PER_TRANSACTION = 200
let done = false

interface LegacyItem {
  url?: unknown
  path?: unknown
  uri?: unknown
  name?: unknown
  mimeType?: unknown
  size?: unknown
  downloadedAt?: unknown
  messageId?: unknown
  thumbnailUrl?: unknown
}

function entryOf(item: LegacyItem, now: number): CacheEntry | null {
  if (typeof item?.url !== 'string' || typeof item.path !== 'string' || typeof item.uri !== 'string') return null
  const parsed = Date.parse(String(item.downloadedAt ?? ''))
  const at = Number.isFinite(parsed) ? parsed : now
  const mimeType = typeof item.mimeType === 'string' ? item.mimeType : ''
  return {
    url: item.url,
    path: item.path,
    uri: item.uri,
    localSrc: '',
    name: typeof item.name === 'string' ? item.name : '',
    mimeType,
    size: typeof item.size === 'number' ? item.size : 0,
    kind: kindFor(mimeType),
    downloadedAt: at,
    lastAccessedAt: at,
    messageId: typeof item.messageId === 'string' ? item.messageId : null,
    thumbnailUrl: typeof item.thumbnailUrl === 'string' ? item.thumbnailUrl : null,
  }
}

export async function migrateLegacyIndex(): Promise<void> {
  if (done) return
  done = true
  const env = downloadEnvironment()
  let text: string | null
  try {
    text = await env.getPref(PREF.downloadsIndex)
  } catch (error) {
    console.warn('[downloads] failed to read the legacy index', error)
    return
  }
  if (text === null) return
  let items: unknown
  try {
    items = JSON.parse(text)
  } catch {
    items = null
  }
  if (!Array.isArray(items)) {
    console.warn('[downloads] dropping an unreadable legacy index')
    await env.removePref(PREF.downloadsIndex)
    return
  }
  const now = env.now()
  const entries = items.map((item) => entryOf(item as LegacyItem, now)).filter((entry): entry is CacheEntry => entry !== null)
  for (let i = 0; i < entries.length; i += ROWS_PER_TRANSACTION) {
    if (!(await writeRows(entries.slice(i, i + ROWS_PER_TRANSACTION)))) {
      console.warn('[downloads] legacy index migration interrupted')
      return
    }
  }
  await env.removePref(PREF.downloadsIndex)
  // Recomputed from the rows on the next check, so the cap keeps being enforced this run.
  state.usage = null
  state.indexUsable = false
  console.info(`[downloads] migrated ${entries.length} cached files into SQLite`)
}
