import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { getActivePinia } from 'pinia'
import { toast } from '@/components/shell/toast'
import { fakeService, signedInWithTeams } from '@/stores/testing/teamStoreFixture'
import { byTest, click, dialogConfirm, mountScreen, translate } from '../testing/screenMount'
import DevicesView from './DevicesView.vue'

let service: ReturnType<typeof fakeService>
const session = (id: string, current: boolean, platform: string, user_agent: string) => ({
  id,
  current,
  platform,
  user_agent,
  created_at: '2026-12-01T08:00:00Z',
  last_seen_at: '2026-12-17T08:00:00Z',
})
const THIS = session('s1', true, 'desktop', 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15')
const PHONE = session('s2', false, 'android', 'Mozilla/5.0 (Linux; Android 14; Pixel 8 Build/UQ1A) Mobile')
const WEB = session('s3', false, 'web', 'Mozilla/5.0 (Windows NT 10.0; rv:121.0) Gecko/20100101 Firefox/121.0')

async function open(list: unknown[]) {
  await signedInWithTeams()
  service = fakeService()
  service.answer('/sessions', list)
  await mountScreen(DevicesView, { pinia: getActivePinia()!, path: '/settings/devices' })
}

const others = () => [...document.querySelectorAll('[data-testid="device-other"]')].map((row) => row.textContent?.replace(/\s+/g, ' ').trim())

beforeEach(() => {
  document.body.innerHTML = ''
  toast.visible = false
})
afterEach(() => vi.unstubAllGlobals())

describe('the devices screen', () => {
  it('names this device and the others from their agents', async () => {
    await open([THIS, PHONE, WEB])
    expect(byTest('device-current')!.textContent).toContain('Linux')
    expect(others().map((text) => text!.split(translate('devices.lastActive', { time: '' }).trim())[0].trim())).toEqual(['Pixel 8 · Android 14', 'Firefox · Windows'])
  })

  it('signs one device out after asking, and removes its row', async () => {
    await open([THIS, PHONE, WEB])
    service.answer('/sessions/s2', null, 204, 'DELETE')
    await click(document.querySelector('[data-session="s2"]'))
    expect(service.calls.filter((c) => c.method === 'DELETE')).toEqual([])
    await click(dialogConfirm())
    expect(service.calls.filter((c) => c.method === 'DELETE').map((c) => c.path)).toEqual(['/sessions/s2'])
    expect(others()).toHaveLength(1)
    expect(toast.message).toBe(translate('devices.signedOut'))
  })

  it('signs every other device out and keeps only this one', async () => {
    await open([THIS, PHONE, WEB])
    service.answer('/sessions', null, 204, 'DELETE')
    await click(byTest('devices-sign-out-others'))
    await click(dialogConfirm())
    expect(service.calls.filter((c) => c.method === 'DELETE').map((c) => c.path)).toEqual(['/sessions'])
    expect(others()).toEqual([])
    expect(byTest('devices-sign-out-others')).toBeNull()
    expect(byTest('devices-none')).not.toBeNull()
  })

  it('a failed sign-out keeps the row and says so', async () => {
    await open([THIS, PHONE])
    service.answer('/sessions/s2', { error: 'try later' }, 500, 'DELETE')
    await click(document.querySelector('[data-session="s2"]'))
    await click(dialogConfirm())
    expect(others()).toHaveLength(1)
    expect([toast.message, toast.kind]).toEqual(['try later', 'error'])
  })

  it('alone: no other devices and no action; a failed load says so', async () => {
    await open([THIS])
    expect([!!byTest('devices-none'), !!byTest('devices-sign-out-others')]).toEqual([true, false])
    document.body.innerHTML = ''
    await open([])
    service.answer('/sessions', { error: 'down' }, 500)
    await signedInWithTeams()
    await mountScreen(DevicesView, { pinia: getActivePinia()!, path: '/settings/devices' })
    expect(byTest('devices-error')!.textContent).toBe('down')
  })
})
