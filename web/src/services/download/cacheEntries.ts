// The cache's records: index rows, the entries kept in memory, and the records screens see.
import { fileNameOf } from './cacheNaming'

export type FileKind = 'image' | 'video' | 'thumbnail' | 'voice' | 'file'
const KINDS: readonly FileKind[] = ['image', 'video', 'thumbnail', 'voice', 'file']

export interface CacheEntry {
  url: string
  path: string
  uri: string
  localSrc: string
  name: string
  mimeType: string
  size: number
  kind: FileKind
  downloadedAt: number
  lastAccessedAt: number
  messageId?: string | null
  thumbnailUrl?: string | null
}

export interface CachedFileRecord {
  url: string
  path: string
  uri: string
  name: string
  mimeType: string
  size: number
  downloadedAt: string
  messageId?: string | null
  thumbnailUrl?: string | null
}

export interface EntryOptions {
  name?: string | null
  mimeType?: string | null
  kind?: FileKind
  size?: number | null
  messageId?: string | null
  thumbnailUrl?: string | null
}

export function kindFor(mimeType: string | null | undefined, given?: string | null): FileKind {
  if (given && (KINDS as readonly string[]).includes(given)) return given as FileKind
  const type = mimeType ?? ''
  if (type.startsWith('image/')) return 'image'
  if (type.startsWith('video/')) return 'video'
  if (type.startsWith('audio/')) return 'voice'
  return 'file'
}

/** The 11 columns in the order every write names them. */
export const FILE_CACHE_COLUMNS = [
  'url', 'path', 'uri', 'name', 'mime_type', 'size', 'kind', 'downloaded_at', 'last_accessed_at', 'message_id', 'thumbnail_url',
] as const

export function rowValues(entry: CacheEntry): Array<string | number | null> {
  return [
    entry.url, entry.path, entry.uri, entry.name || 'file', entry.mimeType, entry.size, entry.kind,
    entry.downloadedAt, entry.lastAccessedAt, entry.messageId ?? null, entry.thumbnailUrl ?? null,
  ]
}

const num = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) ? value : Number(value) || 0)
const text = (value: unknown) => (typeof value === 'string' ? value : '')

/** An entry from a row; null for a row without key or file. `uri` and `localSrc` follow the directory. */
export function entryFromRow(
  row: Record<string, unknown>,
  directory: string,
  fileUri: (directory: string, name: string) => string,
  toSrc: (uri: string) => string,
): CacheEntry | null {
  const url = text(row.url)
  const path = text(row.path)
  const fileName = fileNameOf(path)
  if (!url || !fileName) return null
  const uri = fileUri(directory, fileName)
  const downloadedAt = num(row.downloaded_at)
  return {
    url,
    path,
    uri,
    localSrc: toSrc(uri),
    name: text(row.name),
    mimeType: text(row.mime_type),
    size: num(row.size),
    kind: kindFor(null, text(row.kind)),
    downloadedAt,
    lastAccessedAt: num(row.last_accessed_at) || downloadedAt,
    messageId: (row.message_id as string | null | undefined) ?? null,
    thumbnailUrl: (row.thumbnail_url as string | null | undefined) ?? null,
  }
}

export function publicRecord(entry: CacheEntry): CachedFileRecord {
  return {
    url: entry.url,
    path: entry.path,
    uri: entry.uri,
    name: entry.name,
    mimeType: entry.mimeType,
    size: entry.size,
    downloadedAt: new Date(entry.downloadedAt).toISOString(),
    messageId: entry.messageId ?? null,
    thumbnailUrl: entry.thumbnailUrl ?? null,
  }
}
