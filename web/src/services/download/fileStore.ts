// The platform's file store the download cache keeps its files in; paths are relative to its root.

export interface DownloadProgressReport {
  url: string
  bytes: number
  contentLength: number
}

export interface SaveRequest {
  /** The cached file's path (relative to the root), or the bytes. */
  path?: string
  bytes?: Uint8Array
  name: string
  mimeType: string
  title: string
}

export type SaveOutcome = { status: 'saved'; location: string } | { status: 'cancelled' }

export interface FileStore {
  mkdir(path: string): Promise<void>
  readdir(path: string): Promise<string[]>
  dirUri(path: string): Promise<string>
  stat(path: string): Promise<{ size: number; uri: string }>
  remove(path: string): Promise<void>
  /** Many files in one go; a file already gone is no failure. Answers the paths left in place. */
  removeFiles(paths: string[]): Promise<string[]>
  readBytes(path: string): Promise<Uint8Array>
  /** At most `maxBytes` from the start of the file. */
  readHead(path: string, maxBytes: number): Promise<Uint8Array>
  writeBytes(path: string, bytes: Uint8Array): Promise<void>
  copyInto(source: string, path: string): Promise<void>
  fileUri(directory: string, name: string): string
  toWebviewSrc(uri: string): string
  download(url: string, path: string): Promise<void>
  /** Stops the download running into `path`; its `download` call then fails. */
  cancelDownload(path: string): Promise<void>
  onProgress(listener: (report: DownloadProgressReport) => void): void
  isMissing(error: unknown): boolean
  isCancelled(error: unknown): boolean
  saveToUser(request: SaveRequest): Promise<SaveOutcome>
  pruneStaging(): Promise<void>
}

export function isMissingText(error: unknown): boolean {
  const text = (error instanceof Error ? error.message : String(error ?? '')).toLowerCase()
  return /no such file|not found|os error 2|cannot find the (file|path)/.test(text)
}
