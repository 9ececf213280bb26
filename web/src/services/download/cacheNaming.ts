// Names in the download cache: the key of a URL, the file a key is kept in, and the name a saved copy gets.

export const CACHE_DIR = 'halvoren/downloads'

/** The URL without its query: signed URLs of one object share a key. */
export function cacheKey(url: string): string {
  const at = url.indexOf('?')
  return at >= 0 ? url.slice(0, at) : url
}

/** h = h x 31 + c over the UTF-16 units, as a signed 32-bit integer; the absolute value. */
export function stringHash(text: string, seed: number): number {
  let h = seed | 0
  for (let i = 0; i < text.length; i++) h = (Math.imul(h, 31) + text.charCodeAt(i)) | 0
  return Math.abs(h)
}

/**
 * A 53-bit hash independent of `stringHash`: with the seeded variant of that hash alone, two keys of
 * one length always shared both halves of the name, so a single 32-bit clash collided.
 */
export function wideHash(text: string): number {
  let h1 = 0xdeadbeef
  let h2 = 0x41c6ce57
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i)
    h1 = Math.imul(h1 ^ c, 2654435761)
    h2 = Math.imul(h2 ^ c, 1597334677)
  }
  h1 = Math.imul(h1 ^ (h1 >>> 16), 2246822507) ^ Math.imul(h2 ^ (h2 >>> 13), 3266489909)
  h2 = Math.imul(h2 ^ (h2 >>> 16), 2246822507) ^ Math.imul(h1 ^ (h1 >>> 13), 3266489909)
  return 4294967296 * (2097151 & h2) + (h1 >>> 0)
}

const MIME_EXTENSIONS: Array<[string[], string]> = [
  [['image/png'], '.png'],
  [['image/jpeg', 'image/jpg'], '.jpg'],
  [['image/gif'], '.gif'],
  [['image/webp'], '.webp'],
  [['video/mp4'], '.mp4'],
  [['video/webm'], '.webm'],
  [['pdf'], '.pdf'],
]

export function extensionForMime(mimeType: string | null | undefined): string | null {
  const type = mimeType ?? ''
  return MIME_EXTENSIONS.find(([needles]) => needles.some((n) => type.includes(n)))?.[1] ?? null
}

/** The name's own extension when it is a plain one (a point and 1 to 15 ASCII letters or digits). */
function nameExtension(name: string | null | undefined): string | null {
  const at = name ? name.lastIndexOf('.') : -1
  if (!name || at < 0) return null
  const extension = name.slice(at)
  return /^\.[A-Za-z0-9]{1,15}$/.test(extension) ? extension : null
}

/** The file name (no directory) a key is cached under. */
export function cacheFileName(key: string, name?: string | null, mimeType?: string | null): string {
  const base = `${stringHash(key, 0).toString(36)}-${wideHash(key).toString(36)}-${key.length.toString(36)}`
  return base + (nameExtension(name) ?? extensionForMime(mimeType) ?? '.bin')
}

export function cachePath(fileName: string): string {
  return `${CACHE_DIR}/${fileName}`
}

/** The last segment of a stored path; null when there is none. */
export function fileNameOf(path: string | null | undefined): string | null {
  if (!path) return null
  const name = path.slice(path.lastIndexOf('/') + 1)
  return name ? name : null
}

const UNSAFE_IN_NAME = /[/\\:*?"<>|#\u0000-\u001f\u007f]/g
const SAVED_NAME_LENGTH = 120

/** The name suggested in the save dialog: no directories, no characters file systems refuse. */
export function safeSaveName(name: string | null | undefined, mimeType?: string | null): string {
  const text = name ?? ''
  const lastSegment = text.slice(Math.max(text.lastIndexOf('/'), text.lastIndexOf('\\')) + 1)
  const cleaned = lastSegment.replace(UNSAFE_IN_NAME, '_').replace(/^\.+/, '').trim().slice(0, SAVED_NAME_LENGTH)
  return cleaned || `file${extensionForMime(mimeType) ?? '.bin'}`
}

/** The dialog's filter for the name's extension: 1 to 15 letters or digits. */
export function saveFilters(name: string): Array<{ name: string; extensions: string[] }> {
  const match = /\.([A-Za-z0-9]{1,15})$/.exec(name)
  return match ? [{ name: match[1].toUpperCase(), extensions: [match[1]] }] : []
}
