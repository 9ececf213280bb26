// Saving a message's file where the user chooses, with the messages that tell how it went.
import { reactive } from 'vue'
import { isNetworkError } from '@/services/api/apiErrors'
import { cacheKey, safeSaveName } from './cacheNaming'
import { getCachedFile, readFileBytes } from './downloads'
import { downloadEnvironment } from './downloadEnvironment'
import { store } from './downloadCore'
import type { SaveOutcome } from './fileStore'

export async function saveFileToUser(url: string, name: string, mimeType: string, title: string): Promise<SaveOutcome> {
  const safeName = safeSaveName(name, mimeType)
  const s = await store()
  const entry = await getCachedFile(url, { name, mimeType, priority: 'high' })
  if (entry) return s.saveToUser({ path: entry.path, name: safeName, mimeType, title })
  return s.saveToUser({ bytes: await readFileBytes(url, name, mimeType), name: safeName, mimeType, title })
}

export interface SaveItem {
  url: string
  name?: string | null
  mimeType?: string | null
}

/** How a save's outcome reaches the user; the app root plugs its toast in. */
export interface SaveNotices {
  translate(key: string): string
  toast(key: string, params?: Record<string, unknown>): void
}

let notices: SaveNotices = { translate: (key) => key, toast: () => undefined }

export function plugSaveNotices(next: SaveNotices): void {
  notices = next
}

const saving = reactive(new Set<string>())

export function isSaving(url: string | null | undefined): boolean {
  return !!url && saving.has(cacheKey(url))
}

/** One save per file at a time; a failure shows a message, a cancel shows nothing. */
export async function save(item: SaveItem): Promise<void> {
  const key = cacheKey(item.url)
  if (saving.has(key) || !downloadEnvironment().keepsFiles()) return
  saving.add(key)
  try {
    const outcome = await saveFileToUser(item.url, item.name || 'file', item.mimeType || 'application/octet-stream', notices.translate('chat.downloadToDevice'))
    if (outcome.status === 'saved') notices.toast('chat.savedToDownloads', { location: outcome.location })
  } catch (error) {
    console.warn('[file-save] save failed', key, error)
    notices.toast(isNetworkError(error) ? 'errors.offline' : 'chat.saveFailed')
  } finally {
    saving.delete(key)
  }
}

export function useSaveToDevice() {
  return { save, isSaving }
}
