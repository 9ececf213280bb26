// Sign-in in the real window against the local chat service.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { freshHome, startProgram } from '../lib/program.mjs'
import { startService } from '../lib/chatService.mjs'
import { click, ENROLLED, enterNumber, NEW_USER, path, RECORD_CONSOLE, stored, text, type, waitForStep } from '../lib/signInScreen.mjs'

test('a new user sets up the authenticator, signs in with a code, lands on /home and stays signed in after a restart', async () => {
  const service = await startService()
  const home = freshHome()
  let program = await startProgram({ home })
  try {
    const { session } = program
    await session.execute(RECORD_CONSOLE)
    await enterNumber(session, '+1', NEW_USER.national)

    await waitForStep(session, 'Set up authenticator')
    assert.match(await text(session, 'provisioning-url'), /^otpauth:\/\/totp\//)
    // The code's pixel size follows its module count, which follows the secret: check it decoded.
    const qrWidth = await session.execute('return document.querySelector("[data-testid=totp-qr]")?.naturalWidth')
    assert.ok(qrWidth >= 200, `the QR code is drawn (width ${qrWidth})`)
    await click(session, 'open-authenticator')
    await new Promise((r) => setTimeout(r, 500))
    assert.equal(await session.url(), 'halvoren://localhost/', 'the otpauth link leaves the window where it is')
    assert.equal(await text(session, 'login-step'), 'Set up authenticator')

    await click(session, 'enter-code')
    await waitForStep(session, 'Backup codes')
    const codes = (await text(session, 'backup-codes')).split(/\s+/).filter(Boolean)
    assert.ok(codes.length > 0, 'backup codes are shown')
    await click(session, 'saved-backup-codes')

    await waitForStep(session, 'Verify code')
    assert.equal(await text(session, 'login-phone'), NEW_USER.phone)
    await type(session, 'totp-code', await service.code(NEW_USER.phone))
    await click(session, 'login-verify')
    await session.waitFor(async () => (await path(session)) === '/home', { what: 'the home address', timeout: 20_000 })

    const token = await stored(session, 'token')
    assert.ok(token && (await stored(session, 'refreshToken')), 'both tokens are stored')
    assert.equal(JSON.parse(await stored(session, 'user')).phone, NEW_USER.phone)
    const lines = await session.execute('return window.__consoleLines')
    assert.ok(!lines.some((line) => line.includes(token)), 'the token never reaches the console')

    await program.stop()
    program = await startProgram({ home })
    await program.session.waitFor(async () => (await path(program.session)) === '/home', { what: 'home after a restart' })
    assert.equal(await stored(program.session, 'token'), token)
  } finally {
    await program.stop()
    home.remove()
    await service.stop()
  }
})

test('a wrong code shows the service refusal in the catalogue words and signs nobody in', async () => {
  const service = await startService()
  const program = await startProgram()
  try {
    const { session } = program
    await enterNumber(session, '+855', ENROLLED.national)
    await waitForStep(session, 'Verify code')
    const right = Number(await service.code(ENROLLED.phone))
    await type(session, 'totp-code', String((right + 1) % 1_000_000).padStart(6, '0'))
    await click(session, 'login-verify')
    await session.waitFor(async () => (await text(session, 'login-error')) !== '', { what: 'the error line' })
    assert.equal(await text(session, 'login-error'), "That code isn't correct. Check your authenticator app.")
    assert.equal(await path(session), '/')
    assert.equal(await stored(session, 'token'), null)
  } finally {
    await program.stop()
    program.home.remove()
    await service.stop()
  }
})

test('with the service stopped the number step says the machine is offline and keeps the number', async () => {
  // No service runs in this file now: the program is pointed where nobody answers.
  const program = await startProgram()
  try {
    const { session } = program
    await enterNumber(session, '+855', ENROLLED.national)
    await session.waitFor(async () => (await text(session, 'login-error')) !== '', { what: 'the error line', timeout: 20_000 })
    assert.equal(await text(session, 'login-error'), "You're offline. Check your connection and try again.")
    assert.equal(await text(session, 'login-step'), 'Sign in')
    assert.equal(await session.execute('return document.querySelector("[data-testid=phone-number]").value'), ENROLLED.national)
  } finally {
    await program.stop()
    program.home.remove()
  }
})
