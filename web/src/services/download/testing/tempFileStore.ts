// Test-only: a file store over a temporary directory; downloads answer from a table the test fills.
import { copyFileSync, existsSync, mkdirSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { isMissingText, type DownloadProgressReport, type FileStore, type SaveRequest } from '../fileStore'

export type Answer = Uint8Array | string | { fail: string } | ((url: string) => Promise<Uint8Array | string>)

export class TempFileStore implements FileStore {
  readonly downloads: string[] = []
  readonly saved: Array<SaveRequest & { chosen: string | null }> = []
  readonly answers = new Map<string, Answer>()
  /** What the save dialog answers: a path, or null for a cancel. */
  dialogAnswer: string | null = null
  private listener: ((report: DownloadProgressReport) => void) | null = null

  constructor(readonly root: string) {}

  private at(path: string) {
    return join(this.root, path)
  }

  async mkdir(path: string) {
    mkdirSync(this.at(path), { recursive: true })
  }
  async readdir(path: string) {
    return readdirSync(this.at(path), { withFileTypes: true }).filter((e) => e.isFile()).map((e) => e.name)
  }
  async dirUri(path: string) {
    return this.at(path)
  }
  async stat(path: string) {
    return { size: statSync(this.at(path)).size, uri: this.at(path) }
  }
  async remove(path: string) {
    if (!existsSync(this.at(path))) throw new Error(`No such file or directory (os error 2): ${path}`)
    rmSync(this.at(path))
  }
  /** Every batch removal the cache asked for, as lists of paths. */
  readonly batchRemovals: string[][] = []
  async removeFiles(paths: string[]) {
    this.batchRemovals.push([...paths])
    for (const path of paths) rmSync(this.at(path), { force: true })
    return []
  }
  async readBytes(path: string) {
    return new Uint8Array(readFileSync(this.at(path)))
  }
  /** The test reads what the head read asked for, as the native command answers it. */
  readonly headReads: number[] = []
  async readHead(path: string, maxBytes: number) {
    this.headReads.push(maxBytes)
    return new Uint8Array(readFileSync(this.at(path)).subarray(0, maxBytes))
  }
  async writeBytes(path: string, bytes: Uint8Array) {
    mkdirSync(dirname(this.at(path)), { recursive: true })
    writeFileSync(this.at(path), bytes)
  }
  async copyInto(source: string, path: string) {
    mkdirSync(dirname(this.at(path)), { recursive: true })
    copyFileSync(source, this.at(path))
  }
  fileUri(directory: string, name: string) {
    return `${directory}/${name}`
  }
  toWebviewSrc(uri: string) {
    return `asset://localhost/${encodeURIComponent(uri)}`
  }
  async download(url: string, path: string) {
    this.downloads.push(url)
    const key = url.split('?')[0]
    const answer = this.answers.get(key)
    mkdirSync(dirname(this.at(path)), { recursive: true })
    // As the native command: the file exists from the start, partial bytes stay on failure.
    writeFileSync(this.at(path), 'partial')
    if (answer === undefined) throw new Error('download failed: HTTP status 404')
    if (typeof answer === 'object' && 'fail' in answer) throw new Error(answer.fail)
    const body = typeof answer === 'function' ? await answer(url) : answer
    const bytes = typeof body === 'string' ? new TextEncoder().encode(body) : body
    writeFileSync(this.at(path), bytes)
    this.listener?.({ url, bytes: bytes.length, contentLength: bytes.length })
  }
  /** Paths whose running download was stopped. */
  readonly cancelled: string[] = []
  async cancelDownload(path: string) {
    this.cancelled.push(path)
  }
  onProgress(listener: (report: DownloadProgressReport) => void) {
    this.listener = listener
  }
  isMissing = isMissingText
  isCancelled = () => false
  async saveToUser(request: SaveRequest) {
    this.saved.push({ ...request, chosen: this.dialogAnswer })
    if (!this.dialogAnswer) return { status: 'cancelled' as const }
    if (request.path) copyFileSync(this.at(request.path), this.dialogAnswer)
    else writeFileSync(this.dialogAnswer, request.bytes!)
    return { status: 'saved' as const, location: this.dialogAnswer.slice(this.dialogAnswer.lastIndexOf('/') + 1) }
  }
  async pruneStaging() {}

  /** Files in the cache directory, by name. */
  files(): string[] {
    const dir = this.at('halvoren/downloads')
    return existsSync(dir) ? readdirSync(dir).sort() : []
  }
}
