// Turning a native download failure into the error kinds callers test for.
import { HttpError, NetworkError } from '@/services/api/apiErrors'

/** A download whose body was not the file (an HTML error page served as a success). */
export class UnexpectedContentError extends Error {
  constructor(message = 'download answered an HTML page instead of the file') {
    super(message)
    this.name = 'UnexpectedContentError'
  }
}

const URL_PATTERN = /\b[a-z][a-z0-9+.-]*:\/\/\S+/gi

/**
 * The HTTP status a failure text names on its own: digits inside an address (a port, a path, a
 * signature) are never read as one.
 */
export function statusInText(text: string): number | null {
  // Addresses and port numbers are not statuses.
  const bare = text.replace(URL_PATTERN, ' ').replace(/\bport\s+\d+/gi, ' ')
  const match = /(?<![\w.\-/:%=&])([45]\d\d)(?![\w\-/:%=&]|\.\d)/.exec(bare)
  return match ? Number(match[1]) : null
}

export function toDownloadError(error: unknown): Error {
  if (error instanceof HttpError || error instanceof NetworkError || error instanceof UnexpectedContentError) return error
  const text = error instanceof Error ? error.message : String(error ?? '')
  const status = statusInText(text)
  let converted: Error
  if (status !== null) converted = new HttpError(status)
  else if (/filenotfound|no such file/i.test(text)) converted = new HttpError(404)
  else converted = new NetworkError()
  return Object.assign(converted, { cause: error })
}

/** Worth another attempt: the connection, a time-out, throttling or the server's own failure. */
export function isRetryable(error: unknown): boolean {
  if (error instanceof NetworkError) return true
  return error instanceof HttpError && (error.status === 408 || error.status === 429 || error.status >= 500)
}
