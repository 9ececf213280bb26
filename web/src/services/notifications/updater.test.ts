import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { channelIdOf, installFakeDesktopBridge, type FakeDesktopBridge } from '@/services/platform/testing/fakeDesktopBridge'
import { checkForUpdate, downloadProgress, pendingUpdate, startUpdateChecks, UPDATE_CHECK_MS } from './updater'

vi.mock('@/services/platform/platformDetect', () => ({ isDesktop: () => true, isNotWeb: () => true, isMobileShell: () => false }))

let bridge: FakeDesktopBridge

beforeEach(() => {
  bridge = installFakeDesktopBridge()
  bridge.answer('plugin:updater|check', () => ({ rid: 4, version: '1.2.0', currentVersion: '1.1.14' }))
  vi.spyOn(console, 'warn').mockImplementation(() => undefined)
})

afterEach(() => {
  pendingUpdate.value = null
  bridge.remove()
  vi.useRealTimers()
  vi.restoreAllMocks()
})

describe('download progress', () => {
  it.each([
    ['known length', 1000, [300, 300, 600], [0.3, 0.6, 1]],
    ['unknown length reports nothing', 0, [300, 300], []],
    ['a missing chunk length counts as 0', 200, [100, undefined], [0.5, 0.5]],
  ])('%s', (_name, length, chunks, expected) => {
    const seen: number[] = []
    const handle = downloadProgress((p) => seen.push(p))
    handle({ event: 'Started', data: { contentLength: length } })
    for (const chunk of chunks) handle({ event: 'Progress', data: { chunkLength: chunk } })
    handle({ event: 'Finished' })
    expect(seen).toEqual(expected)
  })
})

describe('update check and install', () => {
  it('offers a newer release and shares it', async () => {
    const update = await checkForUpdate()
    expect([update?.version, pendingUpdate.value]).toEqual(['1.2.0', update])
  })

  it.each([
    ['nothing newer', null],
    ['an offer without a version', { rid: 1, version: '' }],
  ])('%s: no offer', async (_name, answer) => {
    bridge.answer('plugin:updater|check', () => answer)
    await checkForUpdate().catch(() => null)
    expect(pendingUpdate.value).toBeNull()
  })

  it('native RPM install answers true: progress from its channel, then restart', async () => {
    bridge.answer('install_rpm_update', (args) => {
      bridge.deliver(channelIdOf(args, 'onProgress'), 0.25)
      bridge.deliver(channelIdOf(args, 'onProgress'), 1)
      return true
    })
    const seen: number[] = []
    await (await checkForUpdate())!.install((p) => seen.push(p))
    expect(seen).toEqual([0.25, 1])
    expect(bridge.commands()).toEqual(['plugin:updater|check', 'install_rpm_update', 'plugin:process|restart'])
  })

  it('native answers false: the framework updater downloads and installs, then restart', async () => {
    bridge.answer('install_rpm_update', () => false)
    bridge.answer('plugin:updater|download_and_install', (args) => {
      const channel = channelIdOf(args, 'onEvent')
      bridge.deliver(channel, { event: 'Started', data: { contentLength: 400 } })
      bridge.deliver(channel, { event: 'Progress', data: { chunkLength: 100 } })
      bridge.deliver(channel, { event: 'Progress', data: { chunkLength: 300 } })
      bridge.deliver(channel, { event: 'Finished' })
      return null
    })
    const seen: number[] = []
    await (await checkForUpdate())!.install((p) => seen.push(p))
    expect(seen).toEqual([0.25, 1])
    expect(bridge.calls[2]).toMatchObject({ cmd: 'plugin:updater|download_and_install', args: { rid: 4 } })
    expect(bridge.commands().at(-1)).toBe('plugin:process|restart')
  })

  it.each([
    ['the native install fails', () => Promise.reject('pkexec was dismissed'), null],
    ['the framework install fails', () => false, () => Promise.reject('signature mismatch')],
  ])('%s: rejects without a restart', async (_name, rpm, framework) => {
    bridge.answer('install_rpm_update', rpm)
    if (framework) bridge.answer('plugin:updater|download_and_install', framework)
    await expect((await checkForUpdate())!.install(() => undefined)).rejects.toBeTruthy()
    expect(bridge.commands()).not.toContain('plugin:process|restart')
  })

  it('checks at once and every six hours, swallowing failures, until stopped', async () => {
    vi.useFakeTimers()
    let checks = 0
    bridge.answer('plugin:updater|check', () => (++checks === 1 ? Promise.reject('manifest has a malformed version') : null))
    const stop = startUpdateChecks()
    await vi.advanceTimersByTimeAsync(UPDATE_CHECK_MS)
    expect(checks).toBe(2)
    expect(console.warn).toHaveBeenCalledWith('[updater] check failed', 'manifest has a malformed version')
    stop()
    await vi.advanceTimersByTimeAsync(UPDATE_CHECK_MS)
    expect(checks).toBe(2)
  })
})
