// Driving the sign-in screen of the real page, and reading what the page logs and stores.
import { takeCodeStep } from './teamMember.mjs'

export const NEW_USER = { national: '5551230007', phone: '+15551230007', dial: '+1' }
export const ENROLLED = { national: '12000001', phone: '+85512000001', dial: '+855' }

// Every console line of the page, kept in the page for the test to read.
export const RECORD_CONSOLE = `
  window.__consoleLines = []
  for (const level of ['log', 'info', 'warn', 'error', 'debug']) {
    const original = console[level].bind(console)
    console[level] = (...args) => {
      window.__consoleLines.push(args.map((a) => { try { return typeof a === 'string' ? a : JSON.stringify(a) ?? String(a) } catch { return String(a) } }).join(' '))
      original(...args)
    }
  }`

export async function text(session, testId) {
  return session.elementText(await session.find(`[data-testid="${testId}"]`))
}

export async function click(session, testId) {
  await session.click(await session.find(`[data-testid="${testId}"]`))
}

export async function type(session, testId, value) {
  await session.sendKeys(await session.find(`[data-testid="${testId}"]`), value)
}

export async function waitForStep(session, name) {
  await session.waitFor(async () => (await text(session, 'login-step')) === name, { what: `the step "${name}"`, timeout: 20_000 })
}

export const path = (session) => session.execute('return location.pathname')
export const stored = (session, key) => session.execute('return localStorage.getItem(arguments[0])', key)

export async function enterNumber(session, dial, national) {
  await waitForStep(session, 'Sign in')
  if (dial !== '+855') {
    await click(session, 'country-code-btn')
    await click(session, `country-option-${dial}`)
  }
  await type(session, 'phone-number', national)
  await click(session, 'login-next')
}

/** An enrolled user signs in with the current code and lands on /home; answers the stored session. */
export async function signIn(session, service, person = ENROLLED) {
  await enterNumber(session, person.dial, person.national)
  await waitForStep(session, 'Verify code')
  // The window's code counts as used, so a later sign-in of the same person here waits for the next.
  await takeCodeStep(person.phone)
  await type(session, 'totp-code', await service.code(person.phone))
  await click(session, 'login-verify')
  await session.waitFor(async () => (await path(session)) === '/home', { what: 'the home address', timeout: 20_000 })
  await session.waitFor(async () => (await stored(session, 'user')) !== null, { what: 'the stored session' })
  return {
    token: await stored(session, 'token'),
    refreshToken: await stored(session, 'refreshToken'),
    user: JSON.parse(await stored(session, 'user')),
  }
}
