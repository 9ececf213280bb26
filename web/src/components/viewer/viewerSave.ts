// Saving what a viewer shows to the user's downloads folder, one save at a time, with the toast
// that tells how it went.
import { ref } from 'vue'
import { isNetworkError } from '@/services/api/apiErrors'
import type { SaveOutcome } from '@/services/download/fileStore'
import { isPresignedExpired } from '@/services/upload/presignedExpiry'

export interface SaveTarget {
  src: string
  name?: string | null
  mimeType?: string | null
  messageId?: string
}

export interface ViewerSaveDeps {
  /** The log tag, "[media-viewer]" or "[file-preview]". */
  tag: string
  save(url: string, name: string, mimeType: string, title: string): Promise<SaveOutcome>
  translate(key: string, params?: Record<string, unknown>): string
  toast(text: string, kind?: 'default' | 'error'): void
  /** Fetches the message again for fresh signed addresses; absent in the file preview. */
  refreshMessage?: (messageId: string) => Promise<unknown>
  /** The item as it is after the refresh. */
  current?: () => SaveTarget | null | undefined
}

export function viewerSave(deps: ViewerSaveDeps) {
  const saving = ref(false)

  async function save(target: SaveTarget): Promise<void> {
    if (saving.value) return
    saving.value = true
    try {
      let item = target
      if (deps.refreshMessage && item.messageId && isPresignedExpired(item.src)) {
        await deps.refreshMessage(item.messageId).catch(() => undefined)
        item = deps.current?.() ?? item
      }
      const outcome = await deps.save(item.src, item.name || 'file', item.mimeType || 'application/octet-stream', deps.translate('chat.downloadToDevice'))
      if (outcome.status === 'saved') deps.toast(deps.translate('chat.savedToDownloads', { location: outcome.location }))
    } catch (error) {
      console.warn(`${deps.tag} save failed`, error)
      deps.toast(deps.translate(isNetworkError(error) ? 'errors.offline' : 'chat.saveFailed'), 'error')
    } finally {
      saving.value = false
    }
  }

  return { saving, save }
}
