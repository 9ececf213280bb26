import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { nextTick } from 'vue'
import { createAppI18n } from '@/i18n'
import { pendingUpdate, type PendingUpdate } from '@/services/notifications/updater'
import MessageAlert from './MessageAlert.vue'
import Snackbar from './Snackbar.vue'
import UpdateDialog from './UpdateDialog.vue'
import { socketStatusHandler } from './appWiring'
import { plugTeamPorts, teamPorts } from './teamPorts'
import { toast, notify } from './toast'
import { dismissUpdate, installing } from './updateInstall'

const i18n = createAppI18n()
const global = { plugins: [i18n] }
const original = { ...teamPorts }

beforeEach(() => {
  vi.useFakeTimers()
  vi.spyOn(console, 'error').mockImplementation(() => undefined)
})
afterEach(() => {
  vi.useRealTimers()
  vi.restoreAllMocks()
  document.body.innerHTML = ''
  toast.visible = false
  pendingUpdate.value = null
  plugTeamPorts(original)
})

describe('toast', () => {
  it('the same text twice restarts its 2 s timer', async () => {
    const wrapper = mount({ components: { Snackbar }, setup: () => ({ toast }), template: '<Snackbar v-model="toast.visible" :message="toast.message" :kind="toast.kind" :duration="toast.duration" />' }, { global })
    notify('Copied')
    await nextTick()
    vi.advanceTimersByTime(1500)
    notify('Copied')
    await nextTick()
    await nextTick()
    vi.advanceTimersByTime(1500)
    expect(toast.visible).toBe(true)
    expect(document.querySelector('[data-testid="snackbar"]')?.getAttribute('role')).toBe('status')
    vi.advanceTimersByTime(500)
    expect(toast.visible).toBe(false)
    wrapper.unmount()
  })

  it('an error is announced assertively', async () => {
    const wrapper = mount(Snackbar, { props: { modelValue: true, message: 'Failed', kind: 'error' }, global, attachTo: document.body })
    const node = document.querySelector('[data-testid="snackbar"]')!
    expect([node.getAttribute('role'), node.getAttribute('aria-live')]).toEqual(['alert', 'assertive'])
    wrapper.unmount()
  })
})

describe('message banner', () => {
  const payload = { channelId: 'c1', channelName: 'design', senderName: 'Dara', message: { id: 'm1', content: 'new mock-ups' }, threadRootId: 'r1', isMention: false }

  it('shows the notification texts, opens with the payload and hides after 4 s', async () => {
    const wrapper = mount(MessageAlert, { props: { modelValue: true, payload }, global, attachTo: document.body })
    expect(document.querySelector('[data-testid="message-alert-title"]')?.textContent).toBe('design')
    expect(document.querySelector('[data-testid="message-alert-body"]')?.textContent).toBe('Dara replied: new mock-ups')
    ;(document.querySelector('[data-testid="message-alert-open"]') as HTMLElement).click()
    expect(wrapper.emitted('open')).toEqual([[payload]])
    expect(wrapper.emitted('update:modelValue')).toEqual([[false]])
    wrapper.unmount()
  })

  it('falls back to "New message" and hides on its own', async () => {
    const wrapper = mount(MessageAlert, { props: { modelValue: true, payload: { ...payload, channelName: '' } }, global, attachTo: document.body })
    expect(document.querySelector('[data-testid="message-alert-title"]')?.textContent).toBe('New message')
    vi.advanceTimersByTime(3999)
    expect(wrapper.emitted('update:modelValue')).toBeUndefined()
    vi.advanceTimersByTime(1)
    expect(wrapper.emitted('update:modelValue')).toEqual([[false]])
    wrapper.unmount()
  })
})

describe('update dialog', () => {
  function offer(install: PendingUpdate['install']) {
    pendingUpdate.value = { version: '1.2.0', install }
  }
  const buttons = () => [...document.querySelectorAll<HTMLButtonElement>('[role="alertdialog"] button')]

  it('shows the progress while installing and refuses to close meanwhile', async () => {
    let report!: (p: number) => void
    let finish!: () => void
    offer((onProgress) => {
      report = onProgress
      return new Promise((ok) => (finish = ok))
    })
    const wrapper = mount(UpdateDialog, { global, attachTo: document.body })
    await nextTick()
    expect(document.querySelector('[role="alertdialog"] h2')?.textContent).toBe('Halvoren 1.2.0 is available')
    buttons()[1].click()
    report(0.372)
    await nextTick()
    expect(document.querySelector('[data-testid="update-progress-text"]')?.textContent).toBe('Downloading update… 37%')
    expect(document.querySelector('[role="progressbar"]')?.getAttribute('aria-valuenow')).toBe('37')
    expect(dismissUpdate()).toBe(false)
    expect(pendingUpdate.value).not.toBeNull()
    finish()
    await flushPromises()
    expect([pendingUpdate.value, installing.value]).toEqual([null, false])
    wrapper.unmount()
  })

  it.each([
    ['any failure', new Error('signature mismatch'), "The update couldn't be installed"],
    ['an install source that is not allowed', Object.assign(new Error('denied'), { code: 'INSTALL_SOURCE_DENIED' }), 'Allow Halvoren to install apps, then try again.'],
  ])('%s: logs, shows the error toast and closes', async (_name, error, text) => {
    offer(() => Promise.reject(error))
    const wrapper = mount(UpdateDialog, { global, attachTo: document.body })
    await nextTick()
    buttons()[1].click()
    await flushPromises()
    expect(console.error).toHaveBeenCalledWith('[updater] install failed', error)
    expect([toast.message, toast.kind, toast.visible, pendingUpdate.value]).toEqual([text, 'error', true, null])
    wrapper.unmount()
  })

  it('Later forgets the offer', async () => {
    offer(async () => undefined)
    const wrapper = mount(UpdateDialog, { global, attachTo: document.body })
    await nextTick()
    buttons()[0].click()
    expect(pendingUpdate.value).toBeNull()
    wrapper.unmount()
  })
})

describe('socket statuses', () => {
  it.each([
    ['the status at subscription, then online: light', ['offline', 'connecting', 'online'], [false], 2],
    ['a brief connecting without offline: light', ['online', 'connecting', 'online'], [false, false], 1],
    ['offline and back: one forced', ['online', 'offline', 'connecting', 'online'], [false, true], 2],
    ['offline twice before online: still one forced', ['online', 'offline', 'offline', 'online'], [false, true], 2],
  ])('%s', (_name, statuses, forces, resets) => {
    const refresh = vi.fn()
    const reset = vi.fn()
    plugTeamPorts({ resetLiveState: reset })
    const handle = socketStatusHandler(refresh)
    for (const status of statuses) handle(status as 'online')
    expect(refresh.mock.calls.map((call) => [call[0], call[1].force])).toEqual(forces.map((force) => ['reconnect', force]))
    expect(reset).toHaveBeenCalledTimes(resets)
  })
})
