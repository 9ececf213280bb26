import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { effectScope, reactive } from 'vue'
import type { ChatMessage } from '@/stores/chat/messageModel'
import type { VideoDuration } from '@/components/attachments/videoMetadata'
import { attachmentSender, nameForType, type SenderChat, type SenderMedia } from './attachmentSender'

const MiB = 1024 * 1024
const file = (name: string, type: string, size = 10) => Object.defineProperty(new File(['x'], name, { type }), 'size', { value: size })
const images = (n: number) => Array.from({ length: n }, (_, i) => file(`p${i}.png`, 'image/png'))
const flush = () => new Promise((resolve) => setTimeout(resolve, 0))

let urls: string[]
let revoked: string[]

beforeEach(() => {
  urls = []
  revoked = []
  let n = 0
  vi.spyOn(URL, 'createObjectURL').mockImplementation(() => {
    const url = `blob:test/${++n}`
    urls.push(url)
    return url
  })
  vi.spyOn(URL, 'revokeObjectURL').mockImplementation((url) => void revoked.push(url))
  vi.spyOn(console, 'warn').mockImplementation(() => undefined)
})
afterEach(() => vi.restoreAllMocks())

/** A chat store that records what it is asked, with messages it can find again. */
function fakeChat() {
  const messages = new Map<string, ChatMessage>()
  const calls: string[] = []
  const sent: { name: string; type?: string; size: number; options: Record<string, unknown> }[] = []
  const albums: { names: string[]; thumbnails: unknown[]; options: Record<string, unknown> }[] = []
  const failed = new Set<string>()
  let sendFailure: Error | null = null
  const chat: SenderChat = {
    config: { maxUploadSizeBytes: 25 * MiB, maxVideoSizeBytes: 25 * MiB, maxVideoDurationSeconds: 30 },
    uploadProgress: reactive<Record<string, number>>({}),
    addPendingFile(id, blob, name) {
      calls.push(`pending ${name}`)
      messages.set(id, { id, status: 'pending', file_url: URL.createObjectURL(blob), file_size: blob.size } as ChatMessage)
      return messages.get(id)!.file_url!
    },
    addPendingAlbum(id, items) {
      calls.push(`pending album ${items.length}`)
      messages.set(id, { id, status: 'pending' } as ChatMessage)
      return []
    },
    async sendFile(blob, name, options = {}) {
      calls.push(`send ${name}`)
      if (sendFailure) {
        failed.add(options.tempId!)
        throw sendFailure
      }
      sent.push({ name, type: options.type, size: blob.size, options: options as Record<string, unknown> })
    },
    async sendAlbum(items, options = {}) {
      calls.push(`album ${items.length}`)
      albums.push({ names: items.map((i) => i.name), thumbnails: items.map((i) => i.thumbnail), options })
    },
    findMessage: (id) => messages.get(id) ?? null,
    markFailed: (id) => {
      const m = messages.get(id)
      if (m) m.status = 'failed'
    },
    discardLocal: (id) => {
      calls.push(`discard`)
      messages.delete(id)
    },
    hasFailedFile: (id) => failed.has(id),
    retryFile: async (id) => void calls.push(`retryFile ${id}`),
    retry: (id) => (calls.push(`retry ${id}`), true),
    cancelUpload: (id) => void calls.push(`cancel ${id}`),
  }
  return { chat, messages, calls, sent, albums, failWith: (e: Error | null) => (sendFailure = e) }
}

function fakeMedia(over: Partial<SenderMedia> = {}): SenderMedia {
  return {
    prepareImage: async (blob, shrink) =>
      shrink ? { blob: new Blob(['small'], { type: 'image/jpeg' }), thumbnail: new Blob(['t']) } : { blob, thumbnail: new Blob(['t']) },
    grabPosterFrame: async () => 'data:image/jpeg;base64,AA',
    placeholderFromUrl: async () => 'HASH',
    compressVideo: async (_f, _q, onProgress) => {
      onProgress(80)
      const out = new Blob(['c'], { type: 'video/webm' })
      return { file: out, width: 1, height: 1, duration: 5, size: out.size, mimeType: 'video/webm' }
    },
    readVideoDuration: async (): Promise<VideoDuration> => ({ ok: true, seconds: 10 }),
    ...over,
  }
}

function setup(opts: { media?: Partial<SenderMedia>; draft?: boolean; root?: string } = {}) {
  const fake = fakeChat()
  const toasts: string[] = []
  const scope = effectScope()
  const sender = scope.run(() =>
    attachmentSender(
      { threadRootId: () => opts.root, materializeDraft: async () => opts.draft ?? true },
      {
        chat: fake.chat,
        media: fakeMedia(opts.media),
        notify: (key, params) => toasts.push(params ? `${key} ${JSON.stringify(params)}` : key),
        notifyText: (text) => toasts.push(`text: ${text}`),
      },
    ),
  )!
  return { ...fake, sender, toasts, scope }
}

const send = { compressed: true, caption: 'look', mentions: [] }

describe('nameForType', () => {
  it.each([
    ['photo.png', 'image/png', 'image/jpeg', 'photo.jpg'],
    ['photo.jpg', 'image/jpeg', 'image/jpeg', 'photo.jpg'],
    ['clip.mov', 'video/quicktime', 'video/webm;codecs=vp8', 'clip.webm'],
    ['noext', 'image/png', 'image/jpeg', 'noext.jpg'],
    ['.hidden', 'image/png', 'image/jpeg', '.hidden.jpg'],
    ['doc.pdf', 'application/pdf', 'application/x-unknown', 'doc.pdf'],
  ])('%s from %s to %s is %s', (name, from, to, want) => {
    expect(nameForType(name, from, to)).toBe(want)
  })
})

describe('choosing', () => {
  it.each([
    ['12 images', images(12), 10, false, ['chat.dropFilesSkipped {"count":2}']],
    ['two videos alone', [file('a.mp4', 'video/mp4'), file('b.mp4', 'video/mp4')], 0, true, ['chat.dropFilesSkipped {"count":1}']],
    ['three images and a video', [...images(3), file('a.mp4', 'video/mp4')], 3, false, ['chat.dropFilesSkipped {"count":1}']],
    ['nothing', [], 0, false, []],
  ])('%s', (_n, files, pending, video, toasts) => {
    const c = setup()
    c.sender.onAttachMany(files)
    expect([c.sender.pendingFiles.value.length, !!c.sender.pendingWebVideo.value, c.toasts]).toEqual([pending, video, toasts])
  })

  it('removing and cancelling drop pending files', () => {
    const c = setup()
    c.sender.onAttachMany(images(3))
    c.sender.removePendingFile(1)
    expect(c.sender.pendingFiles.value.map((f) => f.name)).toEqual(['p0.png', 'p2.png'])
    c.sender.cancelPendingFile()
    expect(c.sender.pendingFiles.value).toEqual([])
  })
})

describe('sending files', () => {
  it.each([
    ['one file over the limit', [file('big.png', 'image/png', 26 * MiB)], true, [], ['chat.fileTooLarge {"size":"25.0 MB"}']],
    ['a draft that cannot be opened', images(1), false, [], []],
    ['one compressed image', images(1), true, ['pending p0.png', 'send p0.jpg'], []],
  ])('%s', async (_n, files, draft, calls, toasts) => {
    const c = setup({ draft })
    c.sender.onAttachMany(files)
    await c.sender.onAttachmentSend(send)
    expect([c.calls, c.toasts, c.sender.pendingFiles.value]).toEqual([calls, toasts, []])
  })

  it('a compressed single file starts at 50 with its thumbnail, caption, thread and media', async () => {
    const c = setup({ root: 'root-1' })
    c.sender.onAttach(images(1)[0])
    await c.sender.onAttachmentSend({ ...send, media: [{ width: 4, height: 3, blurHash: 'B' }] })
    expect(c.sent[0]).toMatchObject({
      name: 'p0.jpg',
      type: 'image/jpeg',
      options: { startProgress: 50, caption: 'look', threadRootId: 'root-1', width: 4, height: 3, blurHash: 'B' },
    })
  })

  it.each([
    ['an upload failure shows its message', new Error('quota exceeded'), ['text: quota exceeded'], 'failed'],
    ['a cancelled upload says nothing', new Error('Upload cancelled'), [], 'pending'],
  ])('%s', async (_n, error, toasts, status) => {
    const c = setup()
    c.failWith(error)
    c.sender.onAttach(images(1)[0])
    await c.sender.onAttachmentSend(send)
    expect(c.toasts).toEqual(toasts)
    expect([...c.messages.values()][0].status).toBe(status)
  })

  it('an image that could not be prepared fails, and Retry prepares and sends it again', async () => {
    let fails = true
    const c = setup({
      media: {
        prepareImage: async (blob) => {
          if (fails) throw new Error('image decode failed')
          return { blob }
        },
      },
    })
    c.sender.onAttach(images(1)[0])
    await c.sender.onAttachmentSend(send)
    const [id] = c.messages.keys()
    expect([c.messages.get(id)!.status, c.sent.length, c.toasts]).toEqual(['failed', 0, ['text: image decode failed']])
    fails = false
    await c.sender.onRetry(id)
    expect([c.messages.get(id)!.status, c.sent.map((s) => s.options.tempId)]).toEqual(['pending', [id]])
    expect(c.calls.filter((x) => x.startsWith('pending'))).toHaveLength(1)
  })

  it.each([
    ['a stored failed file', true, 'retryFile'],
    ['a failed text', false, 'retry'],
  ])('Retry of %s goes to the chat store', async (_n, isFile, call) => {
    const c = setup()
    if (isFile) c.chat.hasFailedFile = () => true
    await c.sender.onRetry('local-1')
    expect(c.calls).toEqual([`${call} local-1`])
  })

  it('an album without compression shows at once and makes thumbnails in turn, a failed one empty', async () => {
    const order: string[] = []
    const c = setup({
      media: {
        prepareImage: async (blob) => {
          const name = (blob as File).name
          order.push(name)
          await new Promise((r) => setTimeout(r, name === 'p0.png' ? 5 : 0))
          if (name === 'p1.png') throw new Error('bad image')
          return { blob, thumbnail: new Blob([name]) }
        },
      },
    })
    c.sender.onAttachMany(images(3))
    await c.sender.onAttachmentSend({ ...send, compressed: false })
    expect(c.calls).toEqual(['pending album 3', 'album 3'])
    expect(order).toEqual(['p0.png', 'p1.png', 'p2.png'])
    expect(c.albums[0].thumbnails.map((t) => t instanceof Blob)).toEqual([true, false, true])
    expect(c.albums[0].options.tempId).toMatch(/^local-\d+-[0-9a-z]{6}$/)
  })

  it('a compressed album prepares each file and renames converted ones', async () => {
    const c = setup()
    c.sender.onAttachMany(images(2))
    await c.sender.onAttachmentSend(send)
    expect(c.albums[0].names).toEqual(['p0.jpg', 'p1.jpg'])
  })
})

describe('sending a web video', () => {
  const video = (size = 5 * MiB) => file('clip.mp4', 'video/mp4', size)
  it.each([
    ['unreadable', { readVideoDuration: async () => ({ ok: false, reason: 'failed to read video' }) as VideoDuration }, 'medium', video(), [], ['chat.videoUnsupported']],
    ['31 s long', { readVideoDuration: async () => ({ ok: true, seconds: 31 }) as VideoDuration }, 'medium', video(), [], ['chat.videoTooLong']],
    ['original over the size limit', {}, 'original', video(26 * MiB), [], ['chat.videoTooLarge {"size":"25.0 MB"}']],
    [
      'compressed but still over the limit',
      { compressVideo: async () => ({ file: Object.defineProperty(new Blob(['c']), 'size', { value: 26 * MiB }), width: 1, height: 1, duration: 5, size: 26 * MiB, mimeType: 'video/webm' }) },
      'low',
      video(),
      ['pending clip.mp4', 'discard'],
      ['chat.videoTooLarge {"size":"25.0 MB"}'],
    ],
    [
      'compression failing: the original goes',
      { compressVideo: async () => Promise.reject(new Error('MediaRecorder not supported')) },
      'medium',
      video(),
      ['pending clip.mp4', 'send clip.mp4'],
      ['chat.videoCompressFailed'],
    ],
    [
      'compression giving an empty file: the original goes',
      { compressVideo: async () => ({ file: new Blob([], { type: 'video/webm' }), width: 0, height: 0, duration: 0, size: 0, mimeType: 'video/webm' }) },
      'medium',
      video(),
      ['pending clip.mp4', 'send clip.mp4'],
      ['chat.videoCompressFailed'],
    ],
    ['compressed', {}, 'high', video(), ['pending clip.mp4', 'send clip.webm'], []],
  ])('%s', async (_n, media, quality, clip, calls, toasts) => {
    const c = setup({ media })
    c.sender.onAttach(clip)
    await flush()
    await c.sender.onWebVideoSend({ quality, caption: '', mentions: [] })
    expect([c.calls, c.toasts, c.sender.pendingWebVideo.value]).toEqual([calls, toasts, null])
  })

  it('the compressed result replaces the pending preview, whose URL is released', async () => {
    const c = setup()
    c.sender.onAttach(video())
    await flush()
    await c.sender.onWebVideoSend({ quality: 'medium', caption: '', mentions: [] })
    const m = [...c.messages.values()][0]
    expect(c.sent[0]).toMatchObject({ options: { startProgress: 50, blurHash: 'HASH', thumbnail: 'data:image/jpeg;base64,AA' } })
    expect(m.file_url).toBe(urls.at(-1))
    expect(revoked).toContain(urls[1])
  })

  it('every preview URL is released: on replacement, on clearing and when the screen goes', async () => {
    const c = setup()
    c.sender.onAttach(video())
    c.sender.onAttach(video())
    expect(revoked).toEqual([urls[0]])
    c.sender.clearPendingWebVideo()
    expect(revoked).toEqual([urls[0], urls[1]])
    c.sender.onAttach(video())
    c.scope.stop()
    expect(revoked).toEqual(urls)
  })

  it('a poster made after the video was replaced is not shown for the new one', async () => {
    let release!: (v: string) => void
    const c = setup({ media: { grabPosterFrame: () => new Promise((r) => (release = r)) } })
    c.sender.onAttach(video())
    const first = release
    c.sender.onAttach(video())
    first('data:old')
    await flush()
    expect(c.sender.pendingWebVideoPoster.value).toBe('')
  })
})
