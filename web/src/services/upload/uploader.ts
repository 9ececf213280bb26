// Upload requests to the chat service: whole-file multipart sends and the resumable session calls.
import { apiDelete, apiGet, apiPost, apiPostForm, apiUrl } from '@/services/api'
import { readToken, refreshSession } from '@/services/session'
import { UploadHttpError } from './uploadErrors'
import { xhrUpload, type ProgressCallback } from './xhrUpload'

/** The service's answer to an upload or a completed session. */
export interface UploadedFile {
  url: string
  name: string
  size: number
  mime_type: string
}

export interface UploadSession {
  session_id: string
  chunk_size: number
  total_chunks: number
}

export interface UploadSessionStatus {
  status: string
  received_chunks: number[]
}

const teamPath = (team: string) => `/teams/${encodeURIComponent(team)}/upload`
const sessionPath = (team: string, session: string) => `${teamPath(team)}/sessions/${encodeURIComponent(session)}`

function parseUploadAnswer<T>(text: string): T {
  if (!text) return null as T
  try {
    return JSON.parse(text) as T
  } catch {
    throw new Error('Invalid JSON response')
  }
}

/** A multipart POST with progress; a 401 gets one fresh token and one more try. */
async function postWithProgress<T>(path: string, form: FormData, onProgress: ProgressCallback, signal?: AbortSignal): Promise<T> {
  const send = async (token: string | null) => {
    const headers: Record<string, string> = token ? { Authorization: `Bearer ${token}` } : {}
    return xhrUpload('POST', apiUrl(path), form, headers, onProgress, signal)
  }
  try {
    let answer
    try {
      answer = await send(await readToken())
    } catch (error) {
      if (!(error instanceof UploadHttpError) || error.status !== 401) throw error
      answer = await send(await refreshSession())
    }
    return parseUploadAnswer<T>(answer.responseText)
  } finally {
    onProgress(100)
  }
}

function fileForm(file: Blob, name: string, fields: Record<string, string | undefined>): FormData {
  const form = new FormData()
  form.append('file', file, name)
  for (const [key, value] of Object.entries(fields)) if (value) form.append(key, value)
  return form
}

export function uploadFile(
  team: string,
  file: Blob,
  name: string,
  mimeType?: string,
  onProgress?: ProgressCallback,
  signal?: AbortSignal,
): Promise<UploadedFile> {
  const form = fileForm(file, name, { mime_type: mimeType })
  const path = `${teamPath(team)}/file`
  return onProgress ? postWithProgress(path, form, onProgress, signal) : apiPostForm(path, form, signal)
}

export function uploadAvatar(team: string, file: Blob, name: string, mimeType: string): Promise<UploadedFile> {
  return apiPostForm(`${teamPath(team)}/avatar`, fileForm(file, name, { mime_type: mimeType }))
}

export function uploadVoice(
  team: string,
  file: Blob,
  duration: number,
  onProgress?: ProgressCallback,
  signal?: AbortSignal,
  options: { fileName?: string } = {},
): Promise<UploadedFile & { duration?: number }> {
  const form = fileForm(file, options.fileName || 'recording.opus', { duration: String(duration) })
  const path = `${teamPath(team)}/voice`
  return onProgress ? postWithProgress(path, form, onProgress, signal) : apiPostForm(path, form, signal)
}

export function createUploadSession(team: string, fileName: string, mimeType: string, totalSize: number): Promise<UploadSession> {
  return apiPost(`${teamPath(team)}/sessions`, { file_name: fileName, mime_type: mimeType, total_size: totalSize })
}

export function getUploadSession(team: string, session: string): Promise<UploadSessionStatus> {
  return apiGet(sessionPath(team, session))
}

/** Part index (as text) to presigned PUT URL. */
export async function requestPartUrls(team: string, session: string, indexes: number[]): Promise<Record<string, string>> {
  const answer = await apiPost<{ urls?: Record<string, string> }>(`${sessionPath(team, session)}/parts`, { indexes })
  return answer?.urls ?? {}
}

export function completeUploadSession(team: string, session: string): Promise<UploadedFile> {
  return apiPost(`${sessionPath(team, session)}/complete`)
}

export async function abortUploadSession(team: string, session: string): Promise<void> {
  await apiDelete(sessionPath(team, session))
}
