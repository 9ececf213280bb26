import { describe, expect, it, vi } from 'vitest'
import { foregroundHandler } from './foregroundChores'

describe('the window coming back to the foreground', () => {
  it.each([
    ['with the local cache on', false, []],
    ['with the local cache turned off', true, ['reopen']],
  ])('%s: the download cache is maintained and the app refreshed', (_name, disabled, extra) => {
    const done: string[] = []
    const step = (name: string) => vi.fn(async (...args: unknown[]) => void done.push([name, ...args].join(':')))
    foregroundHandler({
      cacheDisabled: () => disabled,
      reopenCache: step('reopen'),
      maintainDownloads: step('maintain'),
      refresh: step('refresh'),
    })({ awayMs: 42 })
    expect(done).toEqual([...extra, 'maintain', 'refresh:42'])
  })
})
