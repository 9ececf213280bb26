// The resumable engine: the parts of a session go straight to object storage, four at a time, with
// one shared request for fresh part URLs and the retry rules for outages, expiry and failures.
import { isNetworkError } from '@/services/api/apiErrors'
import { isUploadCancelled, uploadCancelled } from './uploadErrors'
import { requestPartUrls } from './uploader'
import { xhrUpload } from './xhrUpload'

export const PART_WORKERS = 4
export const URLS_PER_REQUEST = 100
export const COUNTED_RETRIES = 3
export const NETWORK_GIVE_UP_MS = 10 * 60 * 1000
const NETWORK_FIRST_WAIT_MS = 1000
const NETWORK_LONGEST_WAIT_MS = 30000

export interface UploadPartsOptions {
  chunkSize: number
  totalChunks: number
  /** Indexes the service already holds. */
  skip?: number[]
  /** 0..100 over the whole file, counting bytes still in flight. */
  onProgress?: (percent: number) => void
  signal?: AbortSignal
}

/** What the engine reaches outside itself; tests give a clock that does not really wait. */
export interface PartTransport {
  now(): number
  /** Resolves after `ms`, or early when `signal` aborts. */
  sleep(ms: number, signal: AbortSignal): Promise<void>
  partUrls(team: string, session: string, indexes: number[]): Promise<Record<string, string>>
  put(url: string, body: Blob, onProgress: (percent: number) => void, signal: AbortSignal): Promise<unknown>
}

export const realTransport: PartTransport = {
  now: () => Date.now(),
  sleep: (ms, signal) =>
    new Promise((resolve) => {
      if (signal.aborted) return resolve()
      const timer = setTimeout(done, ms)
      function done() {
        clearTimeout(timer)
        signal.removeEventListener('abort', done)
        resolve()
      }
      signal.addEventListener('abort', done)
    }),
  partUrls: requestPartUrls,
  // No headers at all: the signature is the permission, and the bearer token must not leave for storage.
  put: (url, body, onProgress, signal) => xhrUpload('PUT', url, body, {}, onProgress, signal),
}

function statusOf(error: unknown): number {
  const status = (error as { status?: unknown } | null)?.status
  return typeof status === 'number' ? status : 0
}

export async function uploadParts(
  team: string,
  session: string,
  file: Blob,
  options: UploadPartsOptions,
  transport: PartTransport = realTransport,
): Promise<void> {
  const { chunkSize, totalChunks, onProgress, signal } = options
  if (signal?.aborted) throw uploadCancelled()
  const size = file.size
  const partBytes = (i: number) => Math.max(0, Math.min(chunkSize, size - i * chunkSize))
  const skip = new Set((options.skip ?? []).filter((i) => Number.isInteger(i) && i >= 0 && i < totalChunks))
  const queue: number[] = []
  for (let i = 0; i < totalChunks; i++) if (!skip.has(i)) queue.push(i)

  let bytesDone = 0
  for (const i of skip) bytesDone += partBytes(i)
  const inFlight = new Map<number, number>()
  const report = () => {
    if (!onProgress) return
    let sending = 0
    for (const bytes of inFlight.values()) sending += bytes
    onProgress(size > 0 ? Math.round(((bytesDone + sending) / size) * 100) : 100)
  }
  // Listening before the first report: a caller may abort from inside its progress callback.
  const internal = new AbortController()
  const onCallerAbort = () => internal.abort()
  signal?.addEventListener('abort', onCallerAbort)
  const cancelled = () => internal.signal.aborted
  report()

  const urls = new Map<number, string>()
  let urlRequest: Promise<void> | null = null
  const urlFor = async (index: number): Promise<string> => {
    for (;;) {
      const known = urls.get(index)
      if (known) return known
      if (urlRequest) {
        await urlRequest.catch(() => undefined)
        if (cancelled()) throw uploadCancelled()
        continue
      }
      const wanted = [index, ...queue.filter((i) => i !== index && !urls.has(i))].slice(0, URLS_PER_REQUEST)
      const request = transport.partUrls(team, session, wanted).then((answer) => {
        for (const [key, url] of Object.entries(answer ?? {})) if (typeof url === 'string') urls.set(Number(key), url)
      })
      urlRequest = request
      try {
        await request
      } finally {
        urlRequest = null
      }
      if (!urls.has(index)) throw new Error(`no upload URL for part ${index}`)
    }
  }

  const uploadOne = async (index: number) => {
    const bytes = partBytes(index)
    const body = file.slice(index * chunkSize, index * chunkSize + bytes)
    let counted = 0
    let free403Used = false
    let networkSince: number | null = null
    let networkWait = NETWORK_FIRST_WAIT_MS
    for (;;) {
      try {
        const url = await urlFor(index)
        await transport.put(url, body, (percent) => {
          inFlight.set(index, (bytes * percent) / 100)
          report()
        }, internal.signal)
        inFlight.delete(index)
        bytesDone += bytes
        report()
        return
      } catch (error) {
        inFlight.delete(index)
        report()
        if (cancelled() || isUploadCancelled(error)) throw uploadCancelled(error)
        if (isNetworkError(error)) {
          networkSince ??= transport.now()
          if (transport.now() - networkSince > NETWORK_GIVE_UP_MS) throw error
          await transport.sleep(networkWait, internal.signal)
          networkWait = Math.min(networkWait * 2, NETWORK_LONGEST_WAIT_MS)
        } else {
          networkSince = null
          networkWait = NETWORK_FIRST_WAIT_MS
          if (statusOf(error) === 403) {
            // Expired or refused URLs: every known one is suspect.
            urls.clear()
            if (!free403Used) {
              free403Used = true
              continue
            }
          }
          counted++
          if (counted > COUNTED_RETRIES) throw error
          await transport.sleep(1000 * 2 ** (counted - 1), internal.signal)
        }
        if (cancelled()) throw uploadCancelled(error)
      }
    }
  }

  let failure: unknown = null
  const worker = async () => {
    while (queue.length > 0 && failure === null) {
      const index = queue.shift()!
      try {
        await uploadOne(index)
      } catch (error) {
        if (failure === null) {
          failure = error
          internal.abort()
        }
      }
    }
  }
  try {
    await Promise.all(Array.from({ length: Math.min(PART_WORKERS, queue.length) }, worker))
  } finally {
    signal?.removeEventListener('abort', onCallerAbort)
  }
  if (failure !== null) throw signal?.aborted && !isUploadCancelled(failure) ? uploadCancelled(failure) : failure
}
