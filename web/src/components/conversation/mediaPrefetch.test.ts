import { describe, expect, it, vi } from 'vitest'
import type { Message } from './messageModel'
import type { AutoDownloadOffer, MediaFiles, QueuedDownload } from './conversationMedia'
import { createMediaPrefetch, voiceFileFor } from './mediaPrefetch'
import { isTrustedMediaUrl } from './mediaHosts'

const OURS = 'http://localhost:8080/files'

function files(over: Partial<MediaFiles> = {}) {
  const queue = vi.fn<(d: QueuedDownload) => void>()
  const offerAutoDownload = vi.fn<(o: AutoDownloadOffer) => void>()
  const f: MediaFiles = {
    hasLocalCaches: () => true,
    localCopy: () => null,
    isCached: () => false,
    isDownloading: () => false,
    isExpired: () => false,
    transfer: () => null,
    queue,
    offerAutoDownload,
    ...over,
  }
  return Object.assign(f, { queue, offerAutoDownload })
}

const photo = (id: string, host = OURS): Message => ({
  id,
  file_url: `${host}/${id}.jpg`,
  file_name: `${id}.jpg`,
  file_mime_type: 'image/jpeg',
  file_size: 10,
  file_thumbnail_url: `${host}/${id}.thumb.jpg`,
})
const voice = (id: string, host = OURS): Message => ({ id, voice_url: `${host}/${id}.webm?X-Amz-Date=1`, voice_duration: 3 })

describe('media prefetch', () => {
  it('queues thumbnails and voice notes at low priority and offers files to the automatic rule, once each', async () => {
    const f = files()
    const prefetch = createMediaPrefetch({ files: () => f, refreshMessage: vi.fn() })
    await prefetch.run([photo('a'), voice('v')])
    await prefetch.run([photo('a'), voice('v')])
    expect(f.queue.mock.calls.map(([d]) => [d.kind, d.name, d.type, d.priority])).toEqual([
      ['thumbnail', 'thumbnail.jpg', 'image/jpeg', 'low'],
      ['voice', 'voice.webm', 'audio/webm', 'low'],
    ])
    expect(f.offerAutoDownload.mock.calls.map(([o]) => [o.url, o.messageId, o.type])).toEqual([[`${OURS}/a.jpg`, 'a', 'image/jpeg']])
  })

  it('never fetches a sender-supplied address on another host without a click', async () => {
    const f = files()
    const prefetch = createMediaPrefetch({ files: () => f, refreshMessage: vi.fn() })
    await prefetch.run([photo('a', 'https://tracker.example'), voice('v', 'http://10.0.0.5'), { id: 'x', voice_url: 'file:///etc/passwd' }])
    expect(f.queue).not.toHaveBeenCalled()
    expect(f.offerAutoDownload).not.toHaveBeenCalled()
  })

  it.each([
    { name: 'already cached', over: { isCached: vi.fn(() => true) } },
    { name: 'already downloading', over: { isDownloading: vi.fn(() => true) } },
    { name: 'no local caches (plain web)', over: { hasLocalCaches: () => false } },
  ])('skips what is $name', async ({ over }) => {
    const f = files(over)
    await createMediaPrefetch({ files: () => f, refreshMessage: vi.fn() }).run([photo('a')])
    expect(f.queue).not.toHaveBeenCalled()
  })

  it('asks for fresh links of an expired message at most once a minute, then queues its media', async () => {
    let now = 1_000_000
    const refreshed = { ...photo('a'), file_thumbnail_url: `${OURS}/a.fresh.jpg` }
    const refreshMessage = vi.fn(async () => refreshed)
    const f = files({ isExpired: vi.fn((url: string) => !url.includes('fresh')) })
    const prefetch = createMediaPrefetch({ files: () => f, refreshMessage, now: () => now })
    await prefetch.run([photo('a')])
    await prefetch.run([photo('a')])
    now += 59_999
    await prefetch.run([photo('a')])
    expect(refreshMessage).toHaveBeenCalledTimes(1)
    expect(f.queue.mock.calls.map(([d]) => d.url)).toContain(`${OURS}/a.fresh.jpg`)
    now += 1
    await prefetch.run([photo('a')])
    expect(refreshMessage).toHaveBeenCalledTimes(2)
  })

  it('ignores a failed refresh', async () => {
    const f = files({ isExpired: vi.fn(() => true) })
    const prefetch = createMediaPrefetch({ files: () => f, refreshMessage: vi.fn(async () => Promise.reject(new Error('offline'))) })
    await expect(prefetch.run([photo('a')])).resolves.toBeUndefined()
    expect(f.queue).not.toHaveBeenCalled()
  })

  it('remembers at most 2000 addresses, forgetting the oldest first', async () => {
    const f = files()
    const prefetch = createMediaPrefetch({ files: () => f, refreshMessage: vi.fn() })
    await prefetch.run(Array.from({ length: 1001 }, (_, i) => photo(`p${i}`)))
    expect(prefetch.remembered.size).toBe(2000)
    expect(prefetch.remembered.has(`${OURS}/p0.thumb.jpg`)).toBe(false)
  })
})

describe('voiceFileFor and trusted hosts', () => {
  it.each([
    { url: `${OURS}/a.m4a?sig=1`, want: { name: 'voice.m4a', type: 'audio/mp4' } },
    { url: `${OURS}/a.ogg`, want: { name: 'voice.ogg', type: 'audio/ogg' } },
    { url: `${OURS}/a`, want: { name: 'voice.m4a', type: 'audio/mp4' } },
  ])('$url', ({ url, want }) => expect(voiceFileFor(url)).toEqual(want))

  it.each([
    { url: `${OURS}/x.jpg`, want: true },
    { url: 'https://media.example/x.jpg', want: false },
    { url: 'http://user:pw@localhost:8080/x', want: false },
    { url: 'javascript:alert(1)', want: false },
    { url: 'not a url', want: false },
    { url: 'https://s3.halvoren.example/b/x?X-Amz-Date=1', want: true },
    { url: 'http://s3.halvoren.example/b/x', want: false },
    { url: 'https://media.test/x', want: true, media: 'media.test' },
    { url: 'https://evil.test/x', want: false, media: 'media.test' },
  ])('$url → $want', ({ url, want, media }) => expect(isTrustedMediaUrl(url, 'http://localhost:8080', media ?? '')).toBe(want))
})
