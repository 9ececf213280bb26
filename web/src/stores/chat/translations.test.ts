import { afterEach, describe, expect, it, vi } from 'vitest'
import { httpFailure, NetworkError } from '@/services/api/apiErrors'
import { freshStore } from './testing/chatHarness'

afterEach(() => vi.restoreAllMocks())

async function withMessage(voice = false) {
  const h = freshStore()
  h.peers.translationLanguage.mockReturnValue('km')
  h.service.add('c1', 1, 1, () => (voice ? { voice_url: 'https://files.test/v.opus', content: '' } : {}))
  await h.store.loadHistory('c1')
  return h
}

const entry = (h: Awaited<ReturnType<typeof withMessage>>) => h.store.translationState['c1-m1']

describe('asking for a translation', () => {
  it.each<[string, () => unknown, object | undefined]>([
    ['done at once', () => ({ status: 'done', translation: 'សួស្តី', source_lang: 'en' }), { translations: { km: { status: 'ready', text: 'សួស្តី', sourceLang: 'en' } }, expanded: true, stage: undefined }],
    ['still working: loading until the frame', () => ({ status: 'translating' }), { translations: { km: { status: 'loading' } }, expanded: false, stage: 'translating' }],
    ['offline', () => { throw new NetworkError() }, { translations: { km: { status: 'failed', error: 'errors.offline' } }, stage: undefined }],
    ['too long', () => { throw httpFailure(422, '{"error":"long","code":"too_long"}') }, { translations: { km: { status: 'too_long' } } }],
    ['refused otherwise: nothing kept', () => { throw httpFailure(422, '{"error":"no","code":"nothing_to_translate"}') }, undefined],
    ['unavailable', () => { throw httpFailure(503, '{"error":"off"}') }, { translations: { km: { status: 'failed' } } }],
  ])('%s', async (_name, answer, expected) => {
    const h = await withMessage()
    h.service.script('/translate', answer)
    await h.store.requestTranslation('c1', 'c1-m1')
    if (expected === undefined) expect(entry(h)).toBeUndefined()
    else expect(entry(h)).toMatchObject(expected)
  })

  it('503 reloads the service configuration', async () => {
    const h = await withMessage()
    h.service.script('/translate', () => {
      throw httpFailure(503, '{"error":"off"}')
    })
    h.service.script('/config', () => ({ features: { translation: false } }))
    await h.store.requestTranslation('c1', 'c1-m1')
    expect(h.service.requests.at(-1)).toBe('/config')
  })

  it('a frame that settles it before the answer comes is not undone by the answer', async () => {
    const h = await withMessage()
    h.service.script('/translate', () => ({ status: 'translating' }))
    h.service.holdNext = true
    const asked = h.store.requestTranslation('c1', 'c1-m1')
    await vi.waitFor(() => expect(h.service.requests.at(-1)).toContain('/translate'))
    h.frame('translation_ready', { channel_id: 'c1', message_id: 'c1-m1', target_lang: 'km', status: 'ready', translation: 'T', source_lang: 'en' })
    h.service.release()
    await asked
    expect(entry(h)).toMatchObject({ translations: { km: { status: 'ready', text: 'T' } }, expanded: true, stage: undefined })
  })

  it('a voice note is transcribed first; the transcript frame moves it on to translating', async () => {
    const h = await withMessage(true)
    h.service.script('/translate', () => ({ status: 'transcribing', transcript: null }))
    await h.store.requestTranslation('c1', 'c1-m1')
    expect(entry(h).stage).toBe('transcribing')
    h.frame('transcript_ready', { channel_id: 'c1', message_id: 'c1-m1', status: 'ready', transcript: 'hi', source_lang: 'en' })
    expect(entry(h)).toMatchObject({ transcript: { status: 'ready', text: 'hi' }, stage: 'translating' })
    h.frame('translation_ready', { channel_id: 'c1', message_id: 'c1-m1', target_lang: 'km', status: 'failed' })
    expect(entry(h)).toMatchObject({ translations: { km: { status: 'failed' } }, stage: undefined })
  })

  it('frames for messages nobody asked about are ignored', async () => {
    const h = await withMessage()
    h.frame('translation_ready', { channel_id: 'c1', message_id: 'c1-m1', target_lang: 'km', status: 'ready', translation: 'T' })
    h.frame('transcript_ready', { channel_id: 'c1', message_id: 'c1-m1', status: 'ready', transcript: 'x' })
    expect(entry(h)).toBeUndefined()
  })
})
