// The error kinds every caller of the service tests for, and the helpers that read them.

export class NetworkError extends Error {
  constructor() {
    super('Network request failed')
    this.name = 'NetworkError'
  }
}

/** A failed download. */
export class HttpError extends Error {
  readonly status: number
  constructor(status: number, message?: string) {
    super(message ?? `download failed: ${status}`)
    this.name = 'HttpError'
    this.status = status
  }
}

/** A non-2xx answer of the request core: the body text as message, the HTTP status beside it. */
export interface HttpFailure extends Error {
  status: number
}

export function httpFailure(status: number, bodyText: string): HttpFailure {
  return Object.assign(new Error(bodyText), { status })
}

export function isNetworkError(error: unknown): error is NetworkError {
  return error instanceof NetworkError || (error instanceof Error && error.name === 'NetworkError')
}

export function isAbortError(error: unknown): boolean {
  return (
    (typeof DOMException !== 'undefined' && error instanceof DOMException && error.name === 'AbortError') ||
    (error instanceof Error && error.name === 'AbortError')
  )
}

export function errorMessage(value: unknown): string {
  if (value instanceof Error) return value.message
  if (typeof value === 'string') return value
  if (value && typeof value === 'object' && typeof (value as { message?: unknown }).message === 'string') {
    return (value as { message: string }).message
  }
  return ''
}

export function errorStatus(value: unknown): number {
  const status = value && typeof value === 'object' ? (value as { status?: unknown }).status : undefined
  return typeof status === 'number' ? status : 0
}

export interface ErrorBody {
  error: string
  code?: string
}

/** The service's error body {error, code}; any other text stands as the error itself. */
export function parseErrorBody(value: unknown): ErrorBody | null {
  const text = typeof value === 'string' ? value : errorMessage(value)
  if (!text) return null
  if (!text.trim().startsWith('{')) return { error: text }
  let parsed: unknown
  try {
    parsed = JSON.parse(text)
  } catch {
    return { error: text }
  }
  if (!parsed || typeof parsed !== 'object' || Array.isArray(parsed)) return { error: text }
  const { error, code } = parsed as { error?: unknown; code?: unknown }
  if (typeof error !== 'string' && typeof code !== 'string') return { error: text }
  const body: ErrorBody = { error: typeof error === 'string' ? error : '' }
  if (typeof code === 'string') body.code = code
  return body
}
