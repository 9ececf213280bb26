import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { NetworkError } from '@/services/api/apiErrors'
import { plugUploadEngine, type UploadEngine } from './fileSending'
import { freshStore, ME, type Harness } from './testing/chatHarness'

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
    uploadThumbnail: vi.fn(async (t: Blob | string | undefined, _signal: AbortSignal): Promise<string | null> => (t ? 'https://files.test/thumb.png' : null)),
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

/** A promise the test settles by hand. */
function held<T>() {
  let settle!: (value: T) => void
  const promise = new Promise<T>((resolve) => (settle = resolve))
  return { promise, settle }
}

const pendingId = (h: Harness) => h.store.channelStates.get('c1')!.messages[0].id

describe('a file send that must not go out', () => {
  it.each([
    ['cancelled while uploading', 'upload', (h: Harness) => h.store.cancelUpload(pendingId(h))],
    ['cancelled after the upload, while the thumbnail uploads', 'thumbnail', (h: Harness) => h.store.cancelUpload(pendingId(h))],
    ['the team switched while the thumbnail uploads', 'thumbnail', (h: Harness) => h.setTeam('team-2')],
  ] as const)('%s: no frame, no failure record', async (_name, moment, interrupt) => {
    const h = freshStore()
    const e = engine()
    const thumb = held<string | null>()
    e.uploadThumbnail.mockImplementationOnce(() => thumb.promise)
    const upload = held<void>()
    if (moment === 'upload') {
      e.upload.mockImplementationOnce(async (_f: Blob, _n: string, _t: string, o: { signal: AbortSignal }) => {
        await upload.promise
        if (o.signal.aborted) throw Object.assign(new Error('Upload cancelled'), { name: 'AbortError' })
        return { url: 'https://files.test/a.png', name: 'a.png', size: 5, mime_type: 'image/png' }
      })
    }
    const send = h.store.sendFile(file, 'a.png', { thumbnail: new Blob(['t']) }).catch(() => undefined)
    await vi.waitFor(() => expect(e.upload).toHaveBeenCalled())
    if (moment === 'thumbnail') await vi.waitFor(() => expect(e.upload.mock.results[0]?.value).toBeDefined())
    await Promise.resolve()
    interrupt(h)
    upload.settle()
    thumb.settle('https://files.test/thumb.png')
    await send
    const id = e.upload.mock.calls[0][3].key
    expect(h.sent).toEqual([])
    expect(h.queued).toEqual([])
    expect(h.store.hasFailedFile(id)).toBe(false)
  })

  it('the thumbnail upload is cancelled with the send', async () => {
    const h = freshStore()
    const e = engine()
    const thumb = held<string | null>()
    e.uploadThumbnail.mockImplementationOnce(() => thumb.promise)
    const send = h.store.sendFile(file, 'a.png', { thumbnail: new Blob(['t']) })
    const signal = e.uploadThumbnail.mock.calls[0][1]
    expect(signal.aborted).toBe(false)
    h.store.cancelUpload(pendingId(h))
    expect(signal.aborted).toBe(true)
    thumb.settle(null)
    await send
    expect(h.sent).toEqual([])
  })
})

describe('a file send the service refuses with an error frame', () => {
  it.each([
    ['a file', (h: Harness) => h.store.sendFile(file, 'a.png', { caption: 'look' })],
    ['an album', (h: Harness) => h.store.sendAlbum([{ blob: file, name: 'a.png' }, { blob: file, name: 'b.png' }])],
  ])('%s is failed, retryable, and its retry sends the same frame without uploading again', async (_name, start) => {
    const h = freshStore()
    const e = engine()
    await start(h)
    const [m] = h.store.channelStates.get('c1')!.messages
    const frame = h.sent.at(-1)
    const uploads = e.uploads.length
    h.frame('error', { temp_id: m.id, error: 'refused' })
    expect(m.status).toBe('failed')
    expect(h.store.hasFailedFile(m.id)).toBe(true)
    await h.store.retryFile(m.id)
    expect(h.store.channelStates.get('c1')!.messages[0].status).toBe('pending')
    expect(h.sent).toHaveLength(2)
    expect(h.sent.at(-1)).toEqual(frame)
    expect(e.uploads).toHaveLength(uploads)
    expect(h.store.hasFailedFile(m.id)).toBe(false)
  })
})

describe('the upload bar', () => {
  afterEach(() => vi.useRealTimers())

  it('continues from the part an earlier step did: the upload fills what is left up to 95, then 100', async () => {
    vi.useFakeTimers()
    const h = freshStore()
    const e = engine()
    const bar: number[] = []
    const reported: number[] = []
    e.upload.mockImplementationOnce(async (f: Blob, name: string, type: string, o: { key: string; onProgress(p: number): void }) => {
      for (const percent of [0, 50, 100]) {
        o.onProgress(percent)
        bar.push(h.store.uploadProgress[o.key])
      }
      return { url: `https://files.test/${name}`, name, size: f.size, mime_type: type }
    })
    await h.store.sendFile(file, 'a.png', { startProgress: 50, onProgress: (p) => reported.push(p) })
    expect(bar).toEqual([50, 72.5, 95])
    expect(reported).toEqual([50, 72.5, 95, 100])
  })
})

describe('the local copies of sent files', () => {
  it.each([
    ['a file', (h: Harness) => h.store.sendFile(file, 'a.png'), ['blob:local-1']],
    ['an album', (h: Harness) => h.store.sendAlbum([{ blob: file, name: 'a.png' }, { blob: file, name: 'b.png' }]), ['blob:local-1', 'blob:local-2']],
  ])('%s: its object URLs are released once the service’s copy replaces it, not before', async (_name, start, local) => {
    urls = 0
    const h = freshStore()
    engine()
    await start(h)
    const [m] = h.store.channelStates.get('c1')!.messages
    expect(URL.revokeObjectURL).not.toHaveBeenCalled()
    h.frame('new_message', { id: 'srv-1', channel_id: 'c1', seq: 1, sender_id: ME, file_url: m.file_url, temp_id: m.id, created_at: m.created_at })
    h.runLater()
    expect(vi.mocked(URL.revokeObjectURL).mock.calls.map(([url]) => url).sort()).toEqual(local)
    expect(h.store.channelStates.get('c1')!.messages.map((x) => x.id)).toEqual(['srv-1'])
  })
})
