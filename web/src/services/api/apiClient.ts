// The one request core for the service's REST API: bearer token, bodies, answers and the 401 rule.
import { endSession, readToken, refreshSession } from '@/services/session'
import { apiUrl } from './apiBase'
import { httpFailure, isAbortError, NetworkError } from './apiErrors'
import { parseAnswer } from './answerParsing'

export type RequestBody = unknown

export interface ApiRequestInit {
  method?: string
  body?: RequestBody
  headers?: Record<string, string>
  signal?: AbortSignal
}

type QueryValue = string | number | boolean | null | undefined

/** Parameters in their given order; null or absent ones are left out. */
export function withQuery(path: string, parameters: Record<string, QueryValue>): string {
  const query = new URLSearchParams()
  for (const [name, value] of Object.entries(parameters)) {
    if (value === null || value === undefined) continue
    query.append(name, String(value))
  }
  const text = query.toString()
  return text ? `${path}?${text}` : path
}

function isRawBody(body: RequestBody): body is FormData | Blob {
  return (typeof FormData !== 'undefined' && body instanceof FormData) || (typeof Blob !== 'undefined' && body instanceof Blob)
}

function encodeBody(body: RequestBody): BodyInit | undefined {
  if (body === undefined) return undefined
  return isRawBody(body) ? body : JSON.stringify(body)
}

/** `retryToken` is set only on the one retry after a refresh; a second 401 then ends the session. */
export async function apiRequest<T = unknown>(path: string, init: ApiRequestInit = {}, retryToken?: string): Promise<T> {
  const token = retryToken ?? (await readToken())
  const headers: Record<string, string> = {}
  if (token) headers.Authorization = `Bearer ${token}`
  Object.assign(headers, init.headers)
  if (init.body !== undefined && !isRawBody(init.body)) headers['Content-Type'] = 'application/json'

  let response: Response
  try {
    response = await fetch(apiUrl(path), {
      method: init.method ?? 'GET',
      headers,
      body: encodeBody(init.body),
      signal: init.signal,
    })
  } catch (error) {
    // A cancel is the caller's own choice, not a lost connection.
    if (isAbortError(error)) throw error
    throw new NetworkError()
  }

  if (response.status === 401 && !path.startsWith('/auth')) {
    if (retryToken !== undefined) return endSession()
    // A refresh that finished while this answer was on its way already replaced the token.
    const stored = await readToken()
    const fresh = stored && stored !== token ? stored : await refreshSession()
    return apiRequest<T>(path, init, fresh)
  }

  try {
    if (!response.ok) throw httpFailure(response.status, await response.text())
    return await parseAnswer<T>(response)
  } catch (error) {
    if (error instanceof TypeError) throw new NetworkError()
    throw error
  }
}

export const apiGet = <T = unknown>(path: string) => apiRequest<T>(path)
export const apiPost = <T = unknown>(path: string, body?: RequestBody) => apiRequest<T>(path, { method: 'POST', body })
export const apiPut = <T = unknown>(path: string, body?: RequestBody) => apiRequest<T>(path, { method: 'PUT', body })
export const apiPatch = <T = unknown>(path: string, body?: RequestBody) => apiRequest<T>(path, { method: 'PATCH', body })
export const apiDelete = <T = unknown>(path: string, body?: RequestBody) => apiRequest<T>(path, { method: 'DELETE', body })

/** A multipart form or a raw blob; the web view sets its content type. */
export function apiPostForm<T = unknown>(path: string, form: FormData | Blob, signal?: AbortSignal): Promise<T> {
  return apiRequest<T>(path, { method: 'POST', body: form, signal })
}
