import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { NetworkError } from '@/services/api/apiErrors'
import { plugUploadEngine, type UploadEngine } from './fileSending'
import { freshStore } from './testing/chatHarness'

let urls = 0
beforeEach(() => {
  URL.createObjectURL = vi.fn(() => `blob:local-${++urls}`)
  URL.revokeObjectURL = vi.fn()
})
afterEach(() => {
  plugUploadEngine(null)
  vi.restoreAllMocks()
})

/** An engine whose uploads answer at once, or fail with the errors queued for them. */
function engine(failures: unknown[] = []) {
  const e = {
    uploads: [] as string[],
    aborted: [] as string[],
    upload: vi.fn(async (file: Blob, name: string, type: string, o: { key: string; signal: AbortSignal; onProgress(p: number): void }) => {
      e.uploads.push(o.key)
      o.onProgress(50)
      const failure = failures.shift()
      if (failure) throw failure
      return { url: `https://files.test/${name}`, name, size: file.size, mime_type: type }
    }),
    uploadThumbnail: vi.fn(async (t: Blob | string | undefined) => (t ? 'https://files.test/thumb.png' : null)),
    abortSessions: vi.fn(async (key: string) => void e.aborted.push(key)),
  }
  plugUploadEngine(e as unknown as UploadEngine)
  return e
}

const file = new Blob(['12345'], { type: 'image/png' })

describe('sending a file', () => {
  it('uploads, then sends the file frame under the pending message’s temp_id', async () => {
    const h = freshStore()
    engine()
    await h.store.sendFile(file, 'a.png', { type: 'image/png', caption: ' look ', thumbnail: new Blob(['t']), width: 4, height: 3 })
    const [m] = h.store.channelStates.get('c1')!.messages
    expect(m).toMatchObject({ status: 'pending', file_url: 'https://files.test/a.png', file_thumbnail_url: 'https://files.test/thumb.png' })
    expect(h.sent.at(-1)).toEqual({
      type: 'send_message',
      payload: {
        channel_id: 'c1', content: 'look', mentions: [], file_url: 'https://files.test/a.png', file_name: 'a.png', file_size: 5,
        file_mime_type: 'image/png', file_thumbnail_url: 'https://files.test/thumb.png', file_width: 4, file_height: 3,
        temp_id: m.id, quote: false,
      },
    })
    expect(h.store.uploadProgress[m.id]).toBeUndefined()
    expect(h.peers.startSending).toHaveBeenCalledWith('c1', m.id)
    expect(h.peers.stopSending).toHaveBeenCalledWith('c1', m.id)
  })

  it('a network failure is failed and kept for the automatic retry, which sends it', async () => {
    const h = freshStore()
    vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    const e = engine([new NetworkError()])
    await expect(h.store.sendFile(file, 'a.png')).rejects.toThrow()
    const [m] = h.store.channelStates.get('c1')!.messages
    expect(m.status).toBe('failed')
    expect(h.store.failedFiles[m.id]).toMatchObject({ name: 'a.png', offline: true })
    await h.store.retryFailedFiles()
    expect(e.uploads).toEqual([m.id, m.id])
    expect(h.store.hasFailedFile(m.id)).toBe(false)
    expect(h.sent.at(-1)!.payload).toMatchObject({ temp_id: m.id, file_url: 'https://files.test/a.png' })
  })

  it('a refused upload is not retried automatically', async () => {
    const h = freshStore()
    vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    const e = engine([new Error('too large')])
    await expect(h.store.sendFile(file, 'a.png')).rejects.toThrow()
    await h.store.retryFailedFiles()
    expect(e.uploads).toHaveLength(1)
  })
})

describe('sending an album', () => {
  it('uploads the items one after another and sends them as attachments', async () => {
    const h = freshStore()
    const e = engine()
    await h.store.sendAlbum([{ blob: file, name: 'a.png', type: 'image/png' }, { blob: new Blob(['1']), name: 'b.txt' }], { caption: 'two' })
    const [m] = h.store.channelStates.get('c1')!.messages
    expect(e.uploads).toEqual([`${m.id}:0`, `${m.id}:1`])
    expect(h.sent.at(-1)!.payload).toMatchObject({
      content: 'two',
      temp_id: m.id,
      attachments: [
        { url: 'https://files.test/a.png', name: 'a.png', size: 5, mime_type: 'image/png' },
        { url: 'https://files.test/b.txt', name: 'b.txt', size: 1, mime_type: 'application/octet-stream' },
      ],
    })
  })

  it('cancelled while uploading: no pending message, no failure record, the sessions deleted', async () => {
    const h = freshStore()
    const e = engine()
    let id = ''
    e.upload.mockImplementationOnce(async (_f: Blob, _n: string, _t: string, o: { key: string; signal: AbortSignal }) => {
      id = o.key.split(':')[0]
      h.store.cancelUpload(id)
      throw Object.assign(new Error('aborted'), { name: 'AbortError' })
    })
    await expect(h.store.sendAlbum([{ blob: file, name: 'a.png' }, { blob: file, name: 'b.png' }])).rejects.toThrow()
    expect(h.store.channelStates.get('c1')!.messages).toEqual([])
    expect(h.store.hasFailedFile(id)).toBe(false)
    expect(e.aborted).toEqual([id])
    expect(h.sent).toEqual([])
  })
})
