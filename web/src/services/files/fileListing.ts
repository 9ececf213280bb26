// The service's listings of a channel's shared files and links, checked on the way in, and the
// shape the local cache keeps them in.
import { apiGet, withQuery } from '@/services/api'
import type { FileItemInput } from '@/services/cache/channelFilesCache'
import { channelPath, isFiniteNumber, isFilledText, isRecord, isText } from '@/stores/storeSupport'

export interface FileEntry {
  id: string
  message_id: string
  seq: number
  position: number
  file_url: string
  file_name: string
  file_mime_type: string | null
  file_size: number | null
  file_thumbnail_url: string | null
  sender_id: string
  sender_name: string
  created_at: string
  folder_id?: string | null
}

export interface LinkEntry {
  id: string
  seq: number
  link_url: string
  link_preview: { title?: string | null; favicon?: string | null } | null
  sender_name: string
  created_at: string
}

export interface Listing<T> {
  items: T[]
  hasMore: boolean
}

export interface FileQuery {
  /** A folder's files; null: the files in no folder; absent: every file. */
  folderId?: string | null
  beforeSeq?: number
  limit?: number
}

const text = (v: unknown) => (isText(v) ? v : '')
const numberOr = (v: unknown, fallback: number | null) => (isFiniteNumber(v) ? v : fallback)

/** A listed file, or null for a record without an id or an address. */
export function fileEntryOf(value: unknown): FileEntry | null {
  if (!isRecord(value) || !isFilledText(value.id) || !isFilledText(value.file_url)) return null
  return {
    id: value.id,
    message_id: text(value.message_id) || value.id,
    seq: numberOr(value.seq, NaN) as number,
    position: numberOr(value.position, 0) as number,
    file_url: value.file_url,
    file_name: text(value.file_name),
    file_mime_type: isFilledText(value.file_mime_type) ? value.file_mime_type : null,
    file_size: numberOr(value.file_size, null),
    file_thumbnail_url: isFilledText(value.file_thumbnail_url) ? value.file_thumbnail_url : null,
    sender_id: text(value.sender_id),
    sender_name: text(value.sender_name),
    created_at: text(value.created_at),
    folder_id: isFilledText(value.folder_id) ? value.folder_id : null,
  }
}

function linkEntryOf(value: unknown): LinkEntry | null {
  if (!isRecord(value) || !isFilledText(value.id) || !isFilledText(value.link_url)) return null
  const preview = isRecord(value.link_preview)
    ? { title: isText(value.link_preview.title) ? value.link_preview.title : null, favicon: isText(value.link_preview.favicon) ? value.link_preview.favicon : null }
    : null
  return {
    id: value.id,
    seq: numberOr(value.seq, NaN) as number,
    link_url: value.link_url,
    link_preview: preview,
    sender_name: text(value.sender_name),
    created_at: text(value.created_at),
  }
}

function listingOf<T>(answer: unknown, key: string, read: (v: unknown) => T | null): Listing<T> {
  const list = isRecord(answer) && Array.isArray(answer[key]) ? (answer[key] as unknown[]) : null
  if (!list) throw new Error(`the ${key} listing came back without a list`)
  return { items: list.map(read).filter((x): x is T => x !== null), hasMore: isRecord(answer) && answer.has_more === true }
}

export async function fetchFiles(team: string, channel: string, query: FileQuery = {}): Promise<Listing<FileEntry>> {
  const path = withQuery(`${channelPath(team, channel)}/files`, {
    folder_id: query.folderId ?? undefined,
    unorganized: query.folderId === null ? 'true' : undefined,
    before_seq: query.beforeSeq,
    limit: query.limit ?? 30,
  })
  return listingOf(await apiGet(path), 'files', fileEntryOf)
}

export async function fetchLinks(team: string, channel: string, beforeSeq?: number, limit = 30): Promise<Listing<LinkEntry>> {
  const path = withQuery(`${channelPath(team, channel)}/links`, { before_seq: beforeSeq, limit })
  return listingOf(await apiGet(path), 'links', linkEntryOf)
}

/** What the cache keeps of a listed file; entries without a number are not kept. */
export function cachedItemsOf(entries: readonly FileEntry[]): FileItemInput[] {
  return entries
    .filter((f) => Number.isFinite(f.seq))
    .map((f) => ({
      id: f.id,
      message_id: f.message_id,
      position: f.position,
      seq: f.seq,
      sender_id: f.sender_id,
      sender_name: f.sender_name,
      file_name: f.file_name,
      file_size: f.file_size ?? 0,
      file_mime_type: f.file_mime_type ?? '',
      file_url: f.file_url,
      file_thumbnail_url: f.file_thumbnail_url ?? undefined,
      created_at: f.created_at,
      folder_id: f.folder_id ?? undefined,
    }))
}
