import { describe, expect, it, vi } from 'vitest'
import { NetworkError } from '@/services/api'
import { changeAutoDelete } from './autoDeleteChange'

const t = (key: string) => key

function deps(current: number | null, update: () => Promise<unknown>) {
  const notes: string[] = []
  return { notes, deps: { current: () => current, update: vi.fn(update), notify: (s: string) => notes.push(s), t } }
}

describe('changeAutoDelete', () => {
  it('the period already set makes no request', async () => {
    const d = deps(86400, async () => ({}))
    expect(await changeAutoDelete('c-same', 86400, d.deps)).toBe(false)
    expect(d.deps.update).not.toHaveBeenCalled()
    const off = deps(null, async () => ({}))
    expect(await changeAutoDelete('c-same', null, off.deps)).toBe(false)
  })

  it('sends the seconds, or none for off', async () => {
    const d = deps(null, async () => ({}))
    await changeAutoDelete('c-send', 604800, d.deps)
    expect(d.deps.update).toHaveBeenCalledWith({ auto_delete_secs: 604800 })
    const back = deps(604800, async () => ({}))
    await changeAutoDelete('c-send', null, back.deps)
    expect(back.deps.update).toHaveBeenCalledWith({ auto_delete_secs: null })
  })

  it('a second choice for the same channel while one is in flight is ignored; other channels are not held', async () => {
    let finish!: () => void
    const slow = deps(null, () => new Promise<void>((r) => (finish = r)))
    const first = changeAutoDelete('c-busy', 86400, slow.deps)
    expect(await changeAutoDelete('c-busy', 604800, slow.deps)).toBe(false)
    const other = deps(null, async () => ({}))
    expect(await changeAutoDelete('c-other', 86400, other.deps)).toBe(true)
    finish()
    await first
    expect(slow.deps.update).toHaveBeenCalledTimes(1)
    expect(await changeAutoDelete('c-busy', 604800, deps(null, async () => ({})).deps)).toBe(true)
  })

  it.each([
    ['a transport failure', new NetworkError(), 'errors.offline'],
    ['a refusal with a message', new Error('Only admins can do that'), 'Only admins can do that'],
    ['a failure without a message', new Error(''), 'channels.autoDeleteFailed'],
  ])('%s is told by a toast and frees the channel', async (_n, error, want) => {
    const d = deps(null, async () => {
      throw error
    })
    await changeAutoDelete('c-fail', 86400, d.deps)
    expect(d.notes).toEqual([want])
    const again = deps(null, async () => ({}))
    expect(await changeAutoDelete('c-fail', 86400, again.deps)).toBe(true)
  })
})
