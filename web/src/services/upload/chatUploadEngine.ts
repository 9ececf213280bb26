// The upload engine the chat store sends files through: one request for small files, a resumable
// session for large ones (remembered per send, so a retry after a lost connection resumes it), and
// the sender's own bytes kept in the file cache under the uploaded URL.
import { isNetworkError } from '@/services/api/apiErrors'
import { adoptLocalFile } from '@/services/download/downloads'
import { authPeers } from '@/stores/authPeers'
import { plugUploadEngine, type UploadEngine } from '@/stores/chat/fileSending'
import { isUploadCancelled, UPLOAD_WITHOUT_URL, uploadCancelled } from './uploadErrors'
import { abortUploadSession, completeUploadSession, createUploadSession, getUploadSession, uploadFile, type UploadedFile } from './uploader'
import { realTransport, uploadParts, type PartTransport } from './uploadParts'
import { uploadThumbnail } from './thumbnails'

interface Remembered {
  team: string
  id: string
  chunkSize: number
  totalChunks: number
}

export function createChatUploadEngine(
  currentTeam: () => string | null = () => authPeers.currentTeamId(),
  transport: PartTransport = realTransport,
): UploadEngine & { remembered(key: string): string | undefined } {
  const sessions = new Map<string, Remembered>()
  const teamNow = () => {
    const team = currentTeam()
    if (!team) throw new Error('no current team to upload to')
    return team
  }

  async function sessionUpload(team: string, file: Blob, name: string, type: string, key: string, signal: AbortSignal, onProgress: (p: number) => void): Promise<UploadedFile> {
    let remembered = sessions.get(key)
    let received: number[] = []
    let status = ''
    if (remembered) {
      try {
        const answer = await getUploadSession(remembered.team, remembered.id)
        if (answer.status === 'aborted') remembered = undefined
        else ({ status, received_chunks: received } = answer)
      } catch (error) {
        if ((error as { status?: number }).status !== 404) throw error
        remembered = undefined
      }
      if (!remembered) sessions.delete(key)
    }
    try {
      if (!remembered) {
        const created = await createUploadSession(team, name, type, file.size)
        remembered = { team, id: created.session_id, chunkSize: created.chunk_size, totalChunks: created.total_chunks }
        sessions.set(key, remembered)
        received = []
      }
      const session = remembered
      if (status !== 'complete') {
        if (signal.aborted) throw uploadCancelled()
        const { chunkSize, totalChunks } = session
        await uploadParts(session.team, session.id, file, { chunkSize, totalChunks, skip: received, onProgress, signal }, transport)
      }
      const done = await completeUploadSession(session.team, session.id)
      sessions.delete(key)
      return done
    } catch (error) {
      const cancelled = signal.aborted || isUploadCancelled(error)
      if (remembered && (cancelled || !isNetworkError(error))) {
        sessions.delete(key)
        await abortUploadSession(remembered.team, remembered.id).catch(() => undefined)
      }
      throw error
    }
  }

  return {
    async upload(file, name, type, { key, signal, chunkSize, forceChunked, onProgress }) {
      const team = teamNow()
      const uploaded = forceChunked || file.size > chunkSize
        ? await sessionUpload(team, file, name, type, key, signal, onProgress)
        : await uploadFile(team, file, name, type, onProgress, signal)
      // A message must never go out pointing at nothing.
      if (typeof uploaded?.url !== 'string' || uploaded.url === '') throw new Error(UPLOAD_WITHOUT_URL)
      // The sender's own copy is never downloaded again.
      await adoptLocalFile(uploaded.url, file, { name: uploaded.name, mimeType: uploaded.mime_type })
      return uploaded
    },
    async uploadThumbnail(thumbnail, signal) {
      const team = currentTeam()
      return team ? ((await uploadThumbnail(team, thumbnail, signal)) ?? null) : null
    },
    async abortSessions(key) {
      for (const [remembered, session] of [...sessions]) {
        if (remembered !== key && !remembered.startsWith(`${key}:`)) continue
        sessions.delete(remembered)
        await abortUploadSession(session.team, session.id).catch(() => undefined)
      }
    },
    remembered: (key) => sessions.get(key)?.id,
  }
}

export function plugChatUploadEngine(): void {
  plugUploadEngine(createChatUploadEngine())
}
