// What kind of file a MIME type or a name stands for, and how each kind is drawn.
import { formatSize } from './clockFormat'

export type FileKind = 'image' | 'video' | 'pdf' | 'sheet' | 'doc'
export type PreviewKind = 'image' | 'video' | 'pdf' | 'text' | 'unsupported'
export type FileFilter = 'all' | 'media' | 'files'

const SHEET_TYPES = new Set([
  'text/csv',
  'application/vnd.ms-excel',
  'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet',
  'application/vnd.oasis.opendocument.spreadsheet',
  'application/vnd.apple.numbers',
])

export const isImageType = (mime: string | null | undefined) => (mime ?? '').startsWith('image/')
export const isVideoType = (mime: string | null | undefined) => (mime ?? '').startsWith('video/')

export function fileKind(mime: string | null | undefined): FileKind {
  const type = mime ?? ''
  if (!type) return 'doc'
  if (isImageType(type)) return 'image'
  if (isVideoType(type)) return 'video'
  if (type === 'application/pdf') return 'pdf'
  return SHEET_TYPES.has(type) ? 'sheet' : 'doc'
}

export function isMediaType(mime: string | null | undefined): boolean {
  const kind = fileKind(mime)
  return kind === 'image' || kind === 'video'
}

/** Lucide icon name and colour classes of each kind. */
export const fileKindLooks: Readonly<Record<FileKind, { icon: string; tone: string }>> = {
  image: { icon: 'image', tone: 'bg-success/15 text-success' },
  video: { icon: 'video', tone: 'bg-success/15 text-success' },
  pdf: { icon: 'file-text', tone: 'bg-danger/15 text-danger' },
  sheet: { icon: 'table', tone: 'bg-primary/15 text-primary' },
  doc: { icon: 'file', tone: 'bg-info/15 text-info' },
}

export function matchesFileFilter(mime: string | null | undefined, filter: FileFilter | string): boolean {
  if (filter === 'all') return true
  return filter === 'media' ? isMediaType(mime) : !isMediaType(mime)
}

const KNOWN_EXTENSIONS: Record<string, string> = {
  'image/jpeg': 'jpg',
  'video/quicktime': 'mov',
  'video/x-matroska': 'mkv',
  'audio/mpeg': 'mp3',
  'audio/mp4': 'm4a',
  'audio/x-m4a': 'm4a',
}

export function extensionForType(mime: string | null | undefined): string {
  const type = (mime ?? '').split(';')[0].trim().toLowerCase()
  if (KNOWN_EXTENSIONS[type]) return KNOWN_EXTENSIONS[type]
  const subtype = type.includes('/') ? type.slice(type.indexOf('/') + 1) : ''
  return /^[a-z0-9]+$/.test(subtype) ? subtype : ''
}

export function renameForType(name: string, mime: string | null | undefined): string {
  const ext = extensionForType(mime)
  if (!ext) return name
  const dot = name.lastIndexOf('.')
  return `${dot > 0 ? name.slice(0, dot) : name}.${ext}`
}

export function pastedImageExtension(mime: string | null | undefined): string {
  const type = (mime ?? '').toLowerCase()
  if (type === 'image/jpeg') return 'jpg'
  const subtype = type.includes('/') ? type.slice(type.indexOf('/') + 1) : ''
  return subtype || 'jpg'
}

export function splitFileName(name: string): { stem: string; ext: string } {
  const dot = name.lastIndexOf('.')
  if (dot > 0 && /^[A-Za-z0-9]{1,8}$/.test(name.slice(dot + 1))) return { stem: name.slice(0, dot), ext: name.slice(dot) }
  return { stem: name, ext: '' }
}

/** For example "PDF · 1.2 MB". */
export function fileTypeSizeLabel(name: string, size: number | null | undefined): string {
  return [splitFileName(name).ext.slice(1).toUpperCase(), formatSize(size)].filter(Boolean).join(' · ')
}

const TEXT_EXTENSIONS = new Set(['txt', 'md', 'csv', 'json', 'log', 'xml', 'yml', 'yaml', 'ts', 'js', 'sql'])

export function previewKind(mime: string | null | undefined, name: string | null | undefined): PreviewKind {
  const type = mime ?? ''
  const file = name ?? ''
  const ext = file.includes('.') ? file.slice(file.lastIndexOf('.') + 1).toLowerCase() : ''
  if (isImageType(type)) return 'image'
  if (isVideoType(type)) return 'video'
  if (type === 'application/pdf' || ext === 'pdf') return 'pdf'
  if (type.startsWith('text/') || type === 'application/json' || TEXT_EXTENSIONS.has(ext)) return 'text'
  return 'unsupported'
}

export function canPreview(mime: string | null | undefined, name: string | null | undefined): boolean {
  return previewKind(mime, name) !== 'unsupported'
}
