// The beginning of a text file for its preview: at most the limit is ever read, from the download
// cache through a bounded native read or from the network as a stream cut off at the limit.
import { HttpError, NetworkError } from '@/services/api/apiErrors'
import { cacheKey } from '@/services/download/cacheNaming'
import { lookupCached, store } from '@/services/download/downloadCore'
import { downloadEnvironment } from '@/services/download/downloadEnvironment'

export const TEXT_PREVIEW_BYTES = 524288

export interface TextHead {
  text: string
  /** The file goes on past what is shown. */
  truncated: boolean
}

/**
 * Decodes up to `limit` bytes as UTF-8, malformed sequences replaced. A character cut in two by the
 * limit is left out rather than shown as a replacement mark.
 */
export function decodeTextHead(bytes: Uint8Array, limit = TEXT_PREVIEW_BYTES): TextHead {
  const truncated = bytes.length > limit
  const decoder = new TextDecoder('utf-8', { fatal: false })
  const text = truncated ? decoder.decode(bytes.subarray(0, limit), { stream: true }) : decoder.decode(bytes)
  return { text, truncated }
}

export interface HeadSources {
  /** The cached copy's path in the file store, or null. */
  cachedPath(url: string): Promise<string | null>
  readHead(path: string, maxBytes: number): Promise<Uint8Array>
  fetch(url: string, init: RequestInit): Promise<Response>
}

const desktopSources: HeadSources = {
  async cachedPath(url) {
    if (!downloadEnvironment().keepsFiles()) return null
    return (await lookupCached(cacheKey(url)))?.path ?? null
  },
  readHead: async (path, maxBytes) => (await store()).readHead(path, maxBytes),
  fetch: (url, init) => fetch(url, init),
}

/** Reads the body until `maxBytes` have come, then lets go of the rest. */
async function streamHead(response: Response, maxBytes: number): Promise<Uint8Array> {
  const reader = response.body?.getReader()
  if (!reader) return new Uint8Array(await response.arrayBuffer()).subarray(0, maxBytes)
  const out = new Uint8Array(maxBytes)
  let filled = 0
  try {
    while (filled < maxBytes) {
      const { done, value } = await reader.read()
      if (done) break
      const take = Math.min(value.length, maxBytes - filled)
      out.set(value.subarray(0, take), filled)
      filled += take
    }
  } finally {
    void reader.cancel().catch(() => undefined)
  }
  return out.subarray(0, filled)
}

// Only the head is asked for: a stream cancelled at the limit still lets the engine's network
// process take in the whole body, with no pause, before the cancel reaches it. A host that does not
// do ranges answers the whole file, cut off as before; one whose cross-origin rules refuse the
// header is asked again without it.
async function fetchHead(url: string, maxBytes: number, sources: HeadSources): Promise<Response> {
  try {
    return await sources.fetch(url, { cache: 'no-store', headers: { Range: `bytes=0-${maxBytes - 1}` } })
  } catch {
    // asked again below
  }
  try {
    return await sources.fetch(url, { cache: 'no-store' })
  } catch {
    throw new NetworkError()
  }
}

/** One byte past the limit tells whether the file goes on. */
export async function readTextHead(url: string, limit = TEXT_PREVIEW_BYTES, sources: HeadSources = desktopSources): Promise<TextHead> {
  const path = await sources.cachedPath(url)
  if (path) return decodeTextHead(await sources.readHead(path, limit + 1), limit)
  const response = await fetchHead(url, limit + 1, sources)
  // An empty file has no first byte to give.
  if (response.status === 416) return { text: '', truncated: false }
  if (!response.ok) throw new HttpError(response.status)
  return decodeTextHead(await streamHead(response, limit + 1), limit)
}
