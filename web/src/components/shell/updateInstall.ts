// The update dialog's install step: progress while it runs, one toast when it fails, and the offer
// forgotten afterwards in every case.
import { ref } from 'vue'
import { pendingUpdate, type PendingUpdate } from '@/services/notifications/updater'

export const installing = ref(false)
/** 0..1 while a download progress is known, else null */
export const installProgress = ref<number | null>(null)

export function failureKey(error: unknown): string {
  const code = (error as { code?: unknown } | null)?.code
  return code === 'INSTALL_SOURCE_DENIED' ? 'updater.installBlocked' : 'updater.installFailed'
}

export async function installUpdate(update: PendingUpdate, showError: (key: string) => void): Promise<void> {
  if (installing.value) return
  installing.value = true
  installProgress.value = null
  try {
    await update.install((fraction) => {
      installProgress.value = fraction
    })
  } catch (error) {
    console.error('[updater] install failed', error)
    showError(failureKey(error))
  } finally {
    pendingUpdate.value = null
    installing.value = false
    installProgress.value = null
  }
}

/** Later, Escape or the scrim; refused while an install runs, which would restart the program unannounced. */
export function dismissUpdate(): boolean {
  if (installing.value) return false
  pendingUpdate.value = null
  return true
}

/** The percentage shown while 0 <= p < 1 is known, else null. */
export function shownPercent(progress: number | null): number | null {
  return progress !== null && progress >= 0 && progress < 1 ? Math.round(progress * 100) : null
}
