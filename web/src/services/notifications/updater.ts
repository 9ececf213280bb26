// Update checks and installs: the native RPM path with progress, else the framework updater's
// download-and-install; then the program restarts.
import { shallowRef } from 'vue'
import { Channel, invoke } from '@/services/platform/bridge'
import { isDesktop } from '@/services/platform/platformDetect'

export const UPDATE_CHECK_MS = 21_600_000

export type ProgressCallback = (fraction: number) => void

export interface PendingUpdate {
  version: string
  install(onProgress: ProgressCallback): Promise<void>
}

interface CheckAnswer {
  rid: number
  version: string
}

type UpdaterEvent =
  | { event: 'Started'; data: { contentLength?: number } }
  | { event: 'Progress'; data: { chunkLength?: number } }
  | { event: 'Finished'; data?: unknown }

export const pendingUpdate = shallowRef<PendingUpdate | null>(null)

export function updatesSupported(): boolean {
  return isDesktop()
}

/** Reports min(1, downloaded / length) after each chunk, only when the length is known. */
export function downloadProgress(onProgress: ProgressCallback): (event: UpdaterEvent) => void {
  let length = 0
  let downloaded = 0
  return (event) => {
    if (event.event === 'Started') {
      length = Number(event.data?.contentLength) || 0
    } else if (event.event === 'Progress' && length > 0) {
      downloaded += Number(event.data?.chunkLength) || 0
      onProgress(Math.min(1, downloaded / length))
    }
  }
}

async function installRpm(onProgress: ProgressCallback): Promise<boolean> {
  const channel = new Channel<number>((fraction) => {
    if (typeof fraction === 'number' && Number.isFinite(fraction)) onProgress(fraction)
  })
  try {
    return (await invoke<boolean>('install_rpm_update', { onProgress: channel })) === true
  } finally {
    channel.close()
  }
}

async function installWithFramework(rid: number, onProgress: ProgressCallback): Promise<void> {
  const channel = new Channel<UpdaterEvent>(downloadProgress(onProgress))
  try {
    await invoke('plugin:updater|download_and_install', { rid, onEvent: channel })
  } finally {
    channel.close()
  }
}

function offered(answer: CheckAnswer): PendingUpdate {
  return {
    version: answer.version,
    async install(onProgress) {
      if (!(await installRpm(onProgress))) await installWithFramework(answer.rid, onProgress)
      await invoke('plugin:process|restart')
    },
  }
}

function isCheckAnswer(value: unknown): value is CheckAnswer {
  const answer = value as Partial<CheckAnswer> | null
  return !!answer && typeof answer.version === 'string' && answer.version !== '' && typeof answer.rid === 'number'
}

/** Null when there is nothing newer; a failed check rejects. */
export async function checkForUpdate(): Promise<PendingUpdate | null> {
  if (!updatesSupported()) return null
  const answer = await invoke<unknown>('plugin:updater|check')
  if (answer === null || answer === undefined) return null
  if (!isCheckAnswer(answer)) throw new Error('the update check answered an unreadable offer')
  const update = offered(answer)
  pendingUpdate.value = update
  return update
}

/** Checks now and every six hours; answers the function that stops it. */
export function startUpdateChecks(): () => void {
  const run = () =>
    checkForUpdate().catch((error) => console.warn('[updater] check failed', String(error)))
  void run()
  const timer = setInterval(run, UPDATE_CHECK_MS)
  return () => clearInterval(timer)
}
