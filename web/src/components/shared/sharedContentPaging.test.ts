import { describe, expect, it } from 'vitest'
import { effectScope, nextTick, ref } from 'vue'
import { httpFailure } from '@/services/api/apiErrors'
import type { FileEntry, LinkEntry } from '@/services/files/fileListing'
import { sharedContentPaging, type Page, type SharedContentSource } from './sharedContentPaging'
import { neighbourPrefetch } from './viewerItems'

const file = (channel: string, seq: number, mime: string | null = 'image/png'): FileEntry => ({
  id: `${channel}-${seq}`, message_id: `${channel}-m${seq}`, seq, position: 0, file_url: `https://x/${channel}/${seq}`, file_name: `${seq}.bin`,
  file_mime_type: mime, file_size: 1, file_thumbnail_url: null, sender_id: 'u', sender_name: 'U', created_at: '2026-01-01T00:00:00Z',
})
const link = (seq: number): LinkEntry => ({ id: `l${seq}`, seq, link_url: `https://l/${seq}`, link_preview: null, sender_name: '', created_at: '' })

function deferred<T>() {
  let resolve!: (v: T) => void
  let reject!: (e: unknown) => void
  const promise = new Promise<T>((a, b) => ((resolve = a), (reject = b)))
  return { promise, resolve, reject }
}

/** A source whose every call waits until the test answers it. */
function heldSource(cached: Record<string, Page<FileEntry>> = {}) {
  const calls: { what: string; channel: string; before?: number; answer: ReturnType<typeof deferred<Page<unknown>>> }[] = []
  const ask = (what: string) => (_team: string, channel: string, before?: number) => {
    const answer = deferred<Page<unknown>>()
    calls.push({ what, channel, before, answer })
    return answer.promise
  }
  const stored: { channel: string; ids: string[] }[] = []
  const source: SharedContentSource = {
    files: ask('files') as SharedContentSource['files'],
    links: ask('links') as SharedContentSource['links'],
    cachedFiles: async (channel) => cached[channel] ?? { items: [], hasMore: false },
    storeFiles: async (_team, channel, files) => void stored.push({ channel, ids: files.map((f) => f.id) }),
  }
  return { source, calls, stored }
}

function start(source: SharedContentSource, channel = 'A') {
  const shown = ref(channel)
  const scope = effectScope()
  const paging = scope.run(() => sharedContentPaging({ team: () => 't1', channel: () => shown.value, source }))!
  return { paging, shown, scope }
}

const settle = async () => {
  for (let i = 0; i < 5; i++) await nextTick()
}

describe('shared content paging', () => {
  it('a channel switch mid-request: the old answer is dropped, cached under its own channel, and the new first page starts at once', async () => {
    const { source, calls, stored } = heldSource()
    const { paging, shown } = start(source)
    await settle()
    expect(calls.map((c) => c.channel)).toEqual(['A'])
    shown.value = 'B'
    await settle()
    expect(calls.map((c) => c.channel)).toEqual(['A', 'B'])
    calls[0].answer.resolve({ items: [file('A', 9)], hasMore: true })
    await settle()
    expect(paging.files.value).toEqual([])
    expect(paging.loading.value).toBe(true)
    calls[1].answer.resolve({ items: [file('B', 5), file('B', 4)], hasMore: false })
    await settle()
    expect(paging.files.value.map((f) => f.id)).toEqual(['B-5', 'B-4'])
    expect(stored).toEqual([{ channel: 'A', ids: ['A-9'] }, { channel: 'B', ids: ['B-5', 'B-4'] }])
    expect([paging.loading.value, paging.loaded.value]).toEqual([false, true])
  })

  it('the cached first page shows at once; the service page then replaces it', async () => {
    const { source, calls } = heldSource({ A: { items: [file('A', 3)], hasMore: true } })
    const { paging } = start(source)
    await settle()
    expect([paging.files.value.map((f) => f.id), paging.loaded.value]).toEqual([['A-3'], true])
    calls[0].answer.resolve({ items: [file('A', 4), file('A', 3)], hasMore: false })
    await settle()
    expect(paging.files.value.map((f) => f.id)).toEqual(['A-4', 'A-3'])
  })

  it('pages by the last seq; a failed later page switches to manual paging, and retry asks for the same page', async () => {
    const { source, calls } = heldSource()
    const { paging } = start(source)
    await settle()
    calls[0].answer.resolve({ items: [file('A', 40), file('A', 31)], hasMore: true })
    await settle()
    void paging.loadMore()
    calls[1].answer.reject(httpFailure(500, JSON.stringify({ error: 'Server fell over' })))
    await settle()
    expect([calls[1].before, paging.manual.value, paging.error.value]).toEqual([31, true, 'Server fell over'])
    void paging.retry()
    await settle()
    expect([calls[2].before, paging.manual.value]).toEqual([31, false])
  })

  it('an item without a numeric seq ends paging instead of asking for the newest page again', async () => {
    const { source, calls } = heldSource()
    const { paging } = start(source)
    await settle()
    calls[0].answer.resolve({ items: [file('A', 9), { ...file('A', 8), seq: NaN }], hasMore: true })
    await settle()
    await paging.loadMore()
    expect([paging.hasMore.value, calls.length]).toEqual([false, 1])
  })

  it('media and files share one list; links load on their own tab only', async () => {
    const { source, calls } = heldSource()
    const { paging } = start(source)
    await settle()
    calls[0].answer.resolve({ items: [file('A', 3, 'application/pdf'), file('A', 2, null), file('A', 1, 'video/mp4')], hasMore: false })
    await settle()
    expect([paging.media.value.map((f) => f.seq), paging.documents.value.map((f) => f.seq)]).toEqual([[1], [3, 2]])
    paging.tab.value = 'files'
    await settle()
    expect(calls).toHaveLength(1)
    paging.tab.value = 'links'
    await settle()
    expect(calls.map((c) => c.what)).toEqual(['files', 'links'])
    calls[1].answer.resolve({ items: [link(7)], hasMore: false })
    await settle()
    expect(paging.links.value.map((l) => l.id)).toEqual(['l7'])
  })
})

describe('viewer neighbours', () => {
  it('opening the third of five prefetches one, two, four and five, the outer ones low; a video brings its thumbnail', () => {
    const files = [file('A', 1), file('A', 2), file('A', 3), { ...file('A', 4, 'video/mp4'), file_thumbnail_url: 'https://x/t4' }, file('A', 5, 'video/mp4')]
    expect(neighbourPrefetch(files, 2).map((p) => [p.url, p.kind, p.priority])).toEqual([
      ['https://x/A/2', 'image', 'high'],
      ['https://x/t4', 'thumbnail', 'high'],
      ['https://x/A/1', 'image', 'low'],
    ])
  })
})
