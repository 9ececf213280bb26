import { describe, expect, it, vi } from 'vitest'
import { NetworkError } from '@/services/api/apiErrors'
import { directDraft } from './directDraft'

describe('directDraft', () => {
  it.each([
    ['no draft open: go ahead, nothing created', false, async () => 'never', true, 0, []],
    ['a draft that becomes a conversation', true, async () => 'dm-1', true, 1, []],
    ['a draft the service gives no conversation for', true, async () => '', false, 1, []],
    ['offline', true, async () => Promise.reject(new NetworkError()), false, 1, ['errors.offline']],
    ['refused', true, async () => Promise.reject(new Error('403')), false, 1, ['dm.openFailed']],
  ])('%s', async (_n, isDraftDirect, create, want, calls, notices) => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    const said: string[] = []
    const ensureActiveChannel = vi.fn(create)
    const mayGo = directDraft({ isDraftDirect, ensureActiveChannel }, (key) => said.push(key))
    expect([await mayGo(), ensureActiveChannel.mock.calls.length, said]).toEqual([want, calls, notices])
  })
})
