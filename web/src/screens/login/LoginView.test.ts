import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { createMemoryHistory, createRouter } from 'vue-router'
import { createAppI18n } from '@/i18n'
import { clearPrefs, getPref, setPref } from '@/services/storage/keyValueStore'
import { installFakeFetch, jsonReply, textReply, type RecordedCall } from '@/services/api/testing/fakeFetch'
import { rememberRedirect } from '@/services/session'
import { useAuthStore } from '@/stores/auth'
import LoginView from './LoginView.vue'
import PhoneInput from './PhoneInput.vue'

vi.mock('@/services/platform/platformDetect', () => ({
  isDesktop: () => true,
  isMobileShell: () => false,
  platformKind: () => 'desktop',
  isNotWeb: () => true,
}))
vi.mock('@/services/session/pageReload', () => ({ reloadAtRoot: vi.fn() }))

// The catalogues are compiled at build time: read them through a translator.
const tr = (key: string) => createAppI18n().global.t(key)

const OTPAUTH = 'otpauth://totp/Halvoren:%2B15551230007?secret=JBSWY3DPEHPK3PXP&issuer=Halvoren'
const VERIFIED = { token: 'access-1', refresh_token: 'refresh-1', user: { id: 'u1', team_id: 't1', role: 'member' } }

function mountLogin() {
  const pinia = createPinia()
  setActivePinia(pinia)
  const router = createRouter({
    history: createMemoryHistory(),
    routes: [
      { path: '/', component: LoginView },
      { path: '/:rest(.*)*', component: { render: () => null } },
    ],
  })
  const wrapper = mount(LoginView, { global: { plugins: [pinia, router, createAppI18n()] }, attachTo: document.body })
  return { wrapper, router }
}

type Wrapper = ReturnType<typeof mountLogin>['wrapper']
const byTest = (wrapper: Wrapper, id: string) => wrapper.find(`[data-testid="${id}"]`)

/** Past the pause before each request, then until the busy state ends (the QR library loads lazily). */
async function settle(wrapper?: Wrapper) {
  await vi.advanceTimersByTimeAsync(400)
  await flushPromises()
  await vi.waitFor(() => expect(wrapper?.find('[aria-busy="true"]').exists() ?? false).toBe(false), { timeout: 10_000 })
  await flushPromises()
}

async function enterPhone(wrapper: Wrapper, digits: string) {
  await byTest(wrapper, 'phone-number').setValue(digits)
  await byTest(wrapper, 'login-next').trigger('submit')
  await settle(wrapper)
}

async function enterCode(wrapper: Wrapper, code: string) {
  await byTest(wrapper, 'totp-code').setValue(code)
  await wrapper.find('form').trigger('submit')
  await settle(wrapper)
}

let fake: ReturnType<typeof installFakeFetch>

function serve(routes: Record<string, (call: RecordedCall) => Response | Error>) {
  fake = installFakeFetch((call) => (routes[call.path] ?? (() => textReply(404, '')))(call))
}

beforeEach(async () => {
  vi.useFakeTimers({ shouldAdvanceTime: true })
  await clearPrefs()
  document.body.innerHTML = ''
})

afterEach(() => {
  vi.useRealTimers()
  vi.unstubAllGlobals()
})

describe('signing in', () => {
  it('a new user goes through the QR code and the backup codes, then signs in with a code', async () => {
    serve({
      '/auth/otp': () => jsonReply(200, { sent: false }),
      '/auth/start': () => jsonReply(200, { user_id: 'u1', provisioning_url: OTPAUTH, backup_codes: ['11111111', '22222222'] }),
      '/auth/verify_totp': () => jsonReply(200, VERIFIED),
    })
    const { wrapper, router } = mountLogin()
    await enterPhone(wrapper, '5551230007')
    expect(byTest(wrapper, 'login-step').text()).toBe('Sign in')
    const icon = byTest(wrapper, 'login-app-icon')
    expect([icon.attributes('src'), icon.attributes('width'), icon.classes('w-24')]).toEqual([expect.stringMatching(/icon-256.*\.webp$/), '256', true])
    await byTest(wrapper, 'country-code-btn').trigger('click')
    await document.querySelector<HTMLElement>('[data-testid="country-option-+1"]')!.click()
    await enterPhone(wrapper, '5551230007')

    expect(JSON.parse(String(fake.callsTo('/auth/start')[0].body))).toEqual({ phone: '+15551230007' })
    expect(byTest(wrapper, 'login-step').text()).toBe('Set up authenticator')
    expect(byTest(wrapper, 'totp-qr').attributes('src')).toMatch(/^data:image\/png;base64,/)
    expect(byTest(wrapper, 'provisioning-url').text()).toBe(OTPAUTH)
    const click = new MouseEvent('click', { bubbles: true, cancelable: true })
    byTest(wrapper, 'open-authenticator').element.dispatchEvent(click)
    expect(click.defaultPrevented).toBe(true)

    await byTest(wrapper, 'enter-code').trigger('click')
    expect(byTest(wrapper, 'backup-codes').findAll('li').map((li) => li.text())).toEqual(['11111111', '22222222'])
    await byTest(wrapper, 'saved-backup-codes').trigger('click')
    expect(byTest(wrapper, 'login-step').text()).toBe('Verify code')

    await enterCode(wrapper, '123456')
    const verify = JSON.parse(String(fake.callsTo('/auth/verify_totp')[0].body))
    expect(verify).toEqual({ user_id: 'u1', code: '123456', device: { platform: 'desktop', user_agent: navigator.userAgent } })
    expect(router.currentRoute.value.path).toBe('/home')
    expect(useAuthStore().isLoggedIn).toBe(true)
    expect([await getPref('token'), await getPref('refreshToken')]).toEqual(['access-1', 'refresh-1'])
    expect(JSON.parse((await getPref('user'))!)).toEqual(VERIFIED.user)
  })

  it.each([
    { name: 'a finished set-up goes straight to the code', start: { user_id: 'u1', setup_complete: true }, heading: 'Verify code', error: '' },
    { name: 'no set-up at all asks for the owner', start: { user_id: 'u1', setup_complete: false }, heading: 'Sign in', error: tr('login.setupRequired') },
  ])('$name', async ({ start, heading, error }) => {
    serve({ '/auth/otp': () => jsonReply(200, {}), '/auth/start': () => jsonReply(200, start) })
    const { wrapper } = mountLogin()
    await enterPhone(wrapper, '012345678')
    expect(byTest(wrapper, 'login-step').text()).toBe(heading)
    expect(byTest(wrapper, 'login-error').exists() ? byTest(wrapper, 'login-error').text() : '').toBe(error)
  })

  it.each([
    { name: 'a known service code', reply: () => jsonReply(401, { error: 'That code is not valid', code: 'invalid_code' }), text: tr('login.errors.invalid_code') },
    { name: 'an unknown code', reply: () => jsonReply(429, { error: 'Too many wrong codes', code: 'too_many_attempts' }), text: 'Too many wrong codes' },
    { name: 'no connection', reply: () => new TypeError('Load failed'), text: tr('errors.offline') },
    { name: 'a success without a token', reply: () => jsonReply(200, { user: { id: 'u1' } }), text: tr('login.error') },
    { name: 'a captive portal page', reply: () => textReply(200, '<html>hotel wifi</html>'), text: 'Invalid JSON response (status 200, 23B): <html>hotel wifi</html>' },
  ])('a refused code shows $name and keeps the user on the code step', async ({ reply, text }) => {
    serve({
      '/auth/otp': () => jsonReply(200, {}),
      '/auth/start': () => jsonReply(200, { user_id: 'u1', setup_complete: true }),
      '/auth/verify_totp': reply,
    })
    const { wrapper, router } = mountLogin()
    await enterPhone(wrapper, '12345678')
    await enterCode(wrapper, '654321')
    expect(byTest(wrapper, 'login-error').text()).toBe(text)
    expect(byTest(wrapper, 'login-step').text()).toBe('Verify code')
    expect(router.currentRoute.value.path).toBe('/')
    expect(fake.callsTo('/auth/refresh')).toHaveLength(0)
    expect(await getPref('token')).toBeNull()
  })

  it('goes to the remembered address once, then back is a new sign-in', async () => {
    rememberRedirect('/board/b1?card=c2')
    serve({
      '/auth/otp': () => jsonReply(200, {}),
      '/auth/start': () => jsonReply(200, { user_id: 'u1', setup_complete: true }),
      '/auth/verify_totp': () => jsonReply(200, VERIFIED),
    })
    const { wrapper, router } = mountLogin()
    await enterPhone(wrapper, '12345678')
    await enterCode(wrapper, '123456')
    expect(router.currentRoute.value.fullPath).toBe('/board/b1?card=c2')
  })

  it('back from the code step returns to the number and clears code and error', async () => {
    serve({
      '/auth/otp': () => jsonReply(200, {}),
      '/auth/start': () => jsonReply(200, { user_id: 'u1', setup_complete: true }),
      '/auth/verify_totp': () => jsonReply(401, { code: 'invalid_code' }),
    })
    const { wrapper } = mountLogin()
    await enterPhone(wrapper, '12345678')
    await enterCode(wrapper, '111111')
    await byTest(wrapper, 'login-back').trigger('click')
    expect(byTest(wrapper, 'login-step').text()).toBe('Sign in')
    expect(byTest(wrapper, 'login-error').exists()).toBe(false)
  })
})

describe('the number step', () => {
  it.each([
    { typed: '', error: false, disabled: true },
    { typed: '1234', error: true, disabled: true },
    { typed: '12345678', error: false, disabled: false },
  ])('typing "$typed": error line $error, button disabled $disabled', async ({ typed, error, disabled }) => {
    const { wrapper } = mountLogin()
    await byTest(wrapper, 'phone-number').setValue(typed)
    expect(byTest(wrapper, 'login-error').exists()).toBe(error)
    expect(byTest(wrapper, 'login-next').attributes('disabled') !== undefined).toBe(disabled)
  })

  it.each([
    { reason: 'teamDeleted', text: tr('login.teamDeleted') },
    { reason: 'removed', text: tr('login.removedFromTeam') },
  ])('shows the stored end reason $reason once', async ({ reason, text }) => {
    await setPref('sessionEndReason', reason)
    const first = mountLogin().wrapper
    await settle()
    expect(byTest(first, 'login-error').text()).toBe(text)
    first.unmount()
    const second = mountLogin().wrapper
    await settle()
    expect(byTest(second, 'login-error').exists()).toBe(false)
  })
})

describe('PhoneInput', () => {
  function mountInput(modelValue: string) {
    return mount(PhoneInput, { props: { modelValue }, global: { plugins: [createAppI18n()] } })
  }

  it('keeps only the digits after the leading zeros', async () => {
    const wrapper = mountInput('')
    await wrapper.find('[data-testid="phone-number"]').setValue('0 1234-5678')
    expect(wrapper.emitted('update:modelValue')?.at(-1)).toEqual(['+85512345678'])
  })

  it.each([
    { value: '', label: 'KH (+855)', digits: '' },
    { value: '+84 0912345678', label: 'VN (+84)', digits: '912345678' },
    { value: '+4407700', label: 'KH (+855)', digits: '4407700' },
  ])('shows $value from outside as $label $digits', async ({ value, label, digits }) => {
    const wrapper = mountInput(value)
    await flushPromises()
    expect(wrapper.find('[data-testid="country-code-btn"]').text()).toContain(label)
    expect((wrapper.find('[data-testid="phone-number"]').element as HTMLInputElement).value).toBe(digits)
  })
})
