import { nextTick, ref } from 'vue'
import { describe, expect, it, vi } from 'vitest'
import type { Message } from '@/components/conversation/messageModel'
import { buildMediaEntries, mediaViewerList, neighbourPrefetch, openAt, type MediaEntry } from './mediaViewerList'

const EXPIRED = 'X-Amz-Date=20200101T000000Z&X-Amz-Expires=60'
const FRESH = 'X-Amz-Date=20991231T000000Z&X-Amz-Expires=600'

const pic = (name: string, query = FRESH) => ({ url: `http://s/${name}?${query}`, name, size: 10, mime_type: 'image/png', thumbnail_url: null })
const message = (id: string, fields: Partial<Message>): Message => ({ id, channel_id: 'c', sender_id: 'u', content: '', created_at: '', status: 'sent', ...fields }) as Message

const album = message('m1', { content: 'Whiteboard', attachments: [pic('a.png'), pic('b.png'), { url: 'http://s/notes.pdf', name: 'notes.pdf', size: 9, mime_type: 'application/pdf' }, pic('c.png')] } as Partial<Message>)
const clip = message('m2', { file_url: 'http://s/clip.mp4', file_name: 'clip.mp4', file_mime_type: 'video/mp4', file_thumbnail_url: 'http://s/clip.jpg' })
const pending = message('m3', { status: 'pending', file_url: 'blob:local-1', file_name: 'new.png', file_mime_type: 'image/png' })
const text = message('m4', { content: 'no media' })

describe('buildMediaEntries', () => {
  it('takes pictures and videos of every message in order, not documents', () => {
    const entries = buildMediaEntries([album, text, clip, pending])
    expect(entries.map((e) => [e.kind, e.name, e.messageId, e.caption ?? null, e.local])).toEqual([
      ['image', 'a.png', 'm1', 'Whiteboard', false],
      ['image', 'b.png', 'm1', 'Whiteboard', false],
      ['image', 'c.png', 'm1', 'Whiteboard', false],
      ['video', 'clip.mp4', 'm2', null, false],
      ['image', 'new.png', 'm3', null, true],
    ])
    expect(entries[3]!.poster).toBe('http://s/clip.jpg')
  })
})

describe('openAt', () => {
  const entries = buildMediaEntries([album, clip])
  const cases: Array<[string, string, number, number]> = [
    ['the same address', entries[1]!.url, 1, 4],
    ['the address signed again (another query)', `http://s/c.png?${EXPIRED}`, 2, 4],
    ['an address not among the messages opens alone', 'http://s/elsewhere.png', 0, 1],
  ]
  it.each(cases)('%s', (_name, url, index, length) => {
    const opened = openAt(entries, { ...entries[0]!, url })
    expect([opened.index, opened.items.length]).toEqual([index, length])
  })
})

describe('neighbourPrefetch', () => {
  const items = buildMediaEntries([album, clip, pending])
  it('asks for distance 1 high and 2 low, videos by poster, never pending ones', () => {
    const wanted = neighbourPrefetch(items, 2, (e) => e.url)
    expect(wanted.map((w) => [w.url.split('?')[0], w.kind, w.priority])).toEqual([
      ['http://s/b.png', 'image', 'high'],
      ['http://s/clip.jpg', 'thumbnail', 'high'],
      ['http://s/a.png', 'image', 'low'],
    ])
  })
})

describe('mediaViewerList', () => {
  function setUp(messages: Message[]) {
    const list = ref(messages)
    const refreshMessage = vi.fn(async () => undefined)
    const prefetch = vi.fn(async () => undefined)
    return { list, refreshMessage, prefetch, viewer: mediaViewerList({ messages: list, refreshMessage, prefetch }) }
  }

  it('opens a picture inside the whole list and follows a refreshed address', async () => {
    const { list, viewer } = setUp([album, clip])
    viewer.onShowImage(album.attachments![1]!.url)
    expect([viewer.mediaIndex.value, viewer.mediaItems.value.length, viewer.mediaAlt.value]).toEqual([1, 4, 'b.png'])
    const renewed = `http://s/b.png?X-Amz-Date=20991231T000000Z&X-Amz-Expires=900`
    list.value = [message('m1', { ...album, attachments: album.attachments!.map((a) => (a.name === 'b.png' ? { ...a, url: renewed } : a)) }), clip]
    expect(viewer.mediaItems.value[1]!.src).toBe(renewed)
  })

  it('refreshes an expired current item once per opening and prefetches around it', async () => {
    const stale = message('m9', { attachments: [pic('x.png', EXPIRED), pic('y.png', EXPIRED)] } as Partial<Message>)
    const { viewer, refreshMessage, prefetch } = setUp([stale])
    viewer.onShowImage(stale.attachments![0]!.url)
    await nextTick()
    viewer.setMediaIndex(1)
    await nextTick()
    expect(refreshMessage.mock.calls).toEqual([['m9']])
    expect(prefetch).toHaveBeenCalled()
    viewer.closeMedia()
    viewer.onShowImage(stale.attachments![0]!.url)
    await nextTick()
    expect(refreshMessage).toHaveBeenCalledTimes(2)
  })

  it('ignores indexes out of range', () => {
    const { viewer } = setUp([album])
    viewer.onShowImage(album.attachments![0]!.url)
    viewer.setMediaIndex(7)
    viewer.setMediaIndex(-1)
    expect(viewer.mediaIndex.value).toBe(0)
  })

  const files: Array<[string, { url: string; name: string; mimeType: string; size: number }, 'preview' | 'gallery']> = [
    ['a PDF goes to the preview', { url: 'http://s/a.pdf', name: 'a.pdf', mimeType: 'application/pdf', size: 5 }, 'preview'],
    ['a log goes to the preview', { url: 'http://s/b.log', name: 'b.log', mimeType: 'application/octet-stream', size: 5 }, 'preview'],
    ['a picture opened as a file goes to the gallery', { url: 'http://s/p.png', name: 'p.png', mimeType: 'image/png', size: 5 }, 'gallery'],
  ]
  it.each(files)('%s', (_name, file, where) => {
    const { viewer } = setUp([])
    viewer.onOpenFile(file)
    expect(viewer.previewFile.value ? 'preview' : viewer.mediaItems.value.length ? 'gallery' : 'nothing').toBe(where)
    viewer.closeAll()
    expect([viewer.previewFile.value, viewer.mediaItems.value.length]).toEqual([null, 0])
  })
})
