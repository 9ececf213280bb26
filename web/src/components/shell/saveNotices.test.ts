import { afterEach, describe, expect, it, vi } from 'vitest'
import { createAppI18n } from '@/i18n'
import { NetworkError } from '@/services/api/apiErrors'
import { plugSaveNotices, save } from '@/services/download/saveToDevice'
import { saveNotices } from './saveNotices'

const i18n = createAppI18n()
const translate = (key: string, named?: Record<string, unknown>) => i18n.global.t(key, named ?? {})

vi.mock('@/services/download/downloadEnvironment', () => ({ downloadEnvironment: () => ({ keepsFiles: () => true }) }))
const outcome = vi.hoisted(() => ({ next: null as null | (() => Promise<unknown>) }))
vi.mock('@/services/download/downloadCore', () => ({
  store: async () => ({ saveToUser: () => outcome.next!() }),
}))
vi.mock('@/services/download/downloads', () => ({
  getCachedFile: async () => ({ path: '/cache/a.pdf' }),
  readFileBytes: async () => new Uint8Array(),
}))

afterEach(() => plugSaveNotices({ translate: (key) => key, toast: () => undefined }))

describe('save notices plugged at the app root', () => {
  it.each([
    { name: 'saved', answer: () => Promise.resolve({ status: 'saved', location: 'Downloads/a.pdf' }), shown: [['Saved to Downloads/a.pdf', 'default']] },
    { name: 'cancelled', answer: () => Promise.resolve({ status: 'cancelled' }), shown: [] },
    { name: 'write failed', answer: () => Promise.reject(new Error('disk full')), shown: [['Could not save the file', 'error']] },
    { name: 'offline', answer: () => Promise.reject(new NetworkError()), shown: [[translate('errors.offline'), 'error']] },
  ])('$name', async ({ answer, shown }) => {
    const show = vi.fn()
    vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    plugSaveNotices(saveNotices(translate, show))
    outcome.next = answer
    await save({ url: `https://f.test/${Math.random()}/a.pdf`, name: 'a.pdf', mimeType: 'application/pdf' })
    expect(show.mock.calls).toEqual(shown)
  })
})
