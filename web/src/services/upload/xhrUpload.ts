// One upload request with progress: XMLHttpRequest is the only web transport that reports sent bytes.
import { NetworkError } from '@/services/api/apiErrors'
import { easeOut, realClock, type EasingClock } from './progressEasing'
import { UPLOAD_ABORTED, UploadHttpError, uploadCancelled } from './uploadErrors'

export type ProgressCallback = (percent: number) => void

const EASE_MS = 30000
const CEILING = 95

/** Reports eased progress every 200 ms, and real progress whenever the request knows its total. Answers the stop. */
export function xhrProgress(request: XMLHttpRequest, callback: ProgressCallback, clock: EasingClock = realClock): () => void {
  const began = clock.now()
  let last = -Infinity
  let stopped = false
  const report = (value: number) => {
    const clamped = Math.min(100, Math.max(0, value))
    if (stopped || clamped <= last) return
    last = clamped
    callback(clamped)
  }
  const timer = clock.setInterval(() => {
    if (last >= CEILING) return clock.clearInterval(timer)
    report(Math.round(CEILING * easeOut(clock.now() - began, EASE_MS)))
  }, 200)
  const onProgress = (event: ProgressEvent) => {
    if (event.lengthComputable && event.total > 0) report(Math.round((event.loaded / event.total) * 100))
  }
  request.upload?.addEventListener('progress', onProgress)
  return () => {
    stopped = true
    clock.clearInterval(timer)
    request.upload?.removeEventListener('progress', onProgress)
  }
}

export interface XhrAnswer {
  status: number
  responseText: string
}

/**
 * Sends `body` to `url` (a full address: the API base joined to a path, or a presigned URL as it is).
 * Fails with NetworkError on a transport failure, UploadHttpError outside 2xx, "Upload cancelled"
 * when `signal` aborted it and "Upload aborted" when something else did.
 */
export function xhrUpload(
  method: string,
  url: string,
  body: XMLHttpRequestBodyInit | null,
  headers: Record<string, string> = {},
  onProgress?: ProgressCallback,
  signal?: AbortSignal,
  clock: EasingClock = realClock,
): Promise<XhrAnswer> {
  if (signal?.aborted) return Promise.reject(uploadCancelled())
  return new Promise((resolve, reject) => {
    const request = new XMLHttpRequest()
    request.open(method, url)
    for (const [name, value] of Object.entries(headers)) request.setRequestHeader(name, value)
    const stopProgress = onProgress ? xhrProgress(request, onProgress, clock) : () => undefined
    const onAbort = () => request.abort()
    signal?.addEventListener('abort', onAbort)
    const settle = () => {
      stopProgress()
      signal?.removeEventListener('abort', onAbort)
    }
    request.onload = () => {
      settle()
      const answer = { status: request.status, responseText: request.responseText ?? '' }
      if (answer.status >= 200 && answer.status <= 299) resolve(answer)
      else reject(new UploadHttpError(answer.status, answer.responseText))
    }
    request.onerror = () => {
      settle()
      reject(new NetworkError())
    }
    request.ontimeout = request.onerror
    request.onabort = () => {
      settle()
      reject(signal?.aborted ? uploadCancelled() : new Error(UPLOAD_ABORTED))
    }
    request.send(body)
  })
}
