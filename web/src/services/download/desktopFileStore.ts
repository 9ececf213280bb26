// The file store over the desktop program's file, path, dialog and download commands.
import type { BridgeInvoke } from '@/services/cache/desktopDriver'
import { saveFilters } from './cacheNaming'
import { isMissingText, type DownloadProgressReport, type FileStore, type SaveOutcome, type SaveRequest } from './fileStore'

/** A page callback the native side reports to, passed inside a command's arguments. */
export interface ProgressChannel {
  onmessage: (message: unknown) => void
  close(): void
}

export interface DesktopBridge {
  invoke: BridgeInvoke
  channel(): ProgressChannel
  fileSrc(path: string): string
}

const PROGRESS_SPACING_MS = 100

/** Paths per removal call: one answer never waits on a whole large cache. */
const REMOVALS_PER_CALL = 4096

export function createDesktopFileStore(bridge: DesktopBridge): FileStore {
  const { invoke } = bridge
  let rootPromise: Promise<string> | null = null
  let listener: ((report: DownloadProgressReport) => void) | null = null
  // The id each running download was started under, by its path: what a cancel names.
  const running = new Map<string, number>()

  const root = () => {
    rootPromise ??= invoke<string>('plugin:path|resolve_directory', { directory: 'AppLocalData' }).then((dir) => dir.replace(/\/+$/, ''))
    rootPromise.catch(() => (rootPromise = null))
    return rootPromise
  }
  const under = (base: string, path: string) => `${base}/${path.split('/').filter(Boolean).join('/')}`
  const absolute = async (path: string) => under(await root(), path)
  const parentOf = (path: string) => path.slice(0, Math.max(0, path.lastIndexOf('/')))
  const mkdir = async (path: string) => {
    await invoke('plugin:fs|mkdir', { path: await absolute(path), options: { recursive: true } })
  }

  return {
    mkdir,
    async readdir(path) {
      const entries = await invoke<Array<{ name: string; isFile: boolean }>>('plugin:fs|read_dir', { path: await absolute(path) })
      return entries.filter((entry) => entry.isFile).map((entry) => entry.name)
    },
    dirUri: absolute,
    async stat(path) {
      const uri = await absolute(path)
      const answer = await invoke<{ size?: unknown }>('plugin:fs|stat', { path: uri })
      return { size: typeof answer?.size === 'number' ? answer.size : 0, uri }
    },
    async remove(path) {
      await invoke('plugin:fs|remove', { path: await absolute(path) })
    },
    async removeFiles(paths) {
      const base = await root()
      const failed: string[] = []
      for (let start = 0; start < paths.length; start += REMOVALS_PER_CALL) {
        const part = paths.slice(start, start + REMOVALS_PER_CALL)
        const byAbsolute = new Map(part.map((path) => [under(base, path), path]))
        const answer = await invoke<{ failed?: Array<{ path: string; error: string }> }>('plugin:fs|remove_files', { paths: [...byAbsolute.keys()] })
        for (const failure of answer?.failed ?? []) {
          console.warn('[downloads] failed to delete file', failure.path, failure.error)
          failed.push(byAbsolute.get(failure.path) ?? failure.path)
        }
      }
      return failed
    },
    async readBytes(path) {
      return invoke<Uint8Array>('plugin:fs|read_file', { path: await absolute(path) })
    },
    async readHead(path, maxBytes) {
      return invoke<Uint8Array>('plugin:fs|read_file', { path: await absolute(path), options: { maxBytes } })
    },
    async writeBytes(path, bytes) {
      await mkdir(parentOf(path))
      await invoke('plugin:fs|write_file', bytes, { args: { path: await absolute(path) } })
    },
    async copyInto(source, path) {
      await mkdir(parentOf(path))
      await invoke('plugin:fs|copy_file', { fromPath: source, toPath: await absolute(path) })
    },
    fileUri: (directory, name) => `${directory}/${name}`,
    toWebviewSrc: (uri) => bridge.fileSrc(uri),
    async download(url, path) {
      await mkdir(parentOf(path))
      const channel = bridge.channel()
      let held: DownloadProgressReport | null = null
      let lastSent = 0
      channel.onmessage = (message) => {
        const { progress, total } = (message ?? {}) as { progress?: number; total?: number }
        held = { url, bytes: Number(progress) || 0, contentLength: Number(total) || 0 }
        const now = Date.now()
        if (now - lastSent >= PROGRESS_SPACING_MS) {
          lastSent = now
          listener?.(held)
          held = null
        }
      }
      const id = Math.floor(Math.random() * 0x100000000)
      running.set(path, id)
      try {
        await invoke('plugin:upload|download', { id, url, filePath: await absolute(path), headers: {}, onProgress: channel })
      } finally {
        if (running.get(path) === id) running.delete(path)
        channel.close()
        if (held) listener?.(held)
      }
    },
    async cancelDownload(path) {
      const id = running.get(path)
      if (id !== undefined) await invoke('plugin:upload|cancel_download', { id })
    },
    onProgress(next) {
      listener = next
    },
    isMissing: isMissingText,
    isCancelled: () => false,
    async saveToUser(request: SaveRequest): Promise<SaveOutcome> {
      if (!request.path && !request.bytes) throw new Error('saveToUser needs a path or bytes')
      const downloads = await invoke<string>('plugin:path|resolve_directory', { directory: 'Download' })
      const chosen = await invoke<string | null>('plugin:dialog|save', {
        title: request.title,
        defaultPath: `${downloads.replace(/\/+$/, '')}/${request.name}`,
        filters: saveFilters(request.name),
      })
      if (!chosen) return { status: 'cancelled' }
      if (request.path) await invoke('plugin:fs|copy_file', { fromPath: await absolute(request.path), toPath: chosen })
      else await invoke('plugin:fs|write_file', request.bytes!, { args: { path: chosen } })
      return { status: 'saved', location: chosen.slice(chosen.lastIndexOf('/') + 1) || request.name }
    },
    async pruneStaging() {},
  }
}
