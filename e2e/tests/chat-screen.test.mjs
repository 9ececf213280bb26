// The chat screen in the real window against the local chat service, used as a person would:
// open a channel, type a mention and pick it, send; the other member reads it with its offsets.
// An input method that holds Enter while composing never sends early.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdirSync, writeFileSync } from 'node:fs'
import { join, resolve } from 'node:path'
import { startProgram } from '../lib/program.mjs'
import { serviceRequest, startService } from '../lib/chatService.mjs'
import { signIn } from '../lib/signInScreen.mjs'

const ARTIFACTS = resolve(process.env.HALVOREN_ARTIFACTS ?? join(import.meta.dirname, '../artifacts'), 'chat-screen')
const DARA = '+85512000002'
const ENTER = '\uE007'

async function tokenOf(service, phone) {
  const start = await serviceRequest(null, 'POST', '/auth/start', { phone })
  const verify = await serviceRequest(null, 'POST', '/auth/verify_totp', { user_id: start.body.user_id, code: await service.code(phone) })
  assert.equal(verify.status, 200, JSON.stringify(verify.body))
  return verify.body
}

async function newestAs(token, team, channel) {
  const { body } = await serviceRequest(token, 'GET', `/teams/${team}/channels/${channel}/messages?limit=5`)
  return body.messages
}

test('a mention picked in the composer reaches the other member; Enter inside a composition sends nothing', async () => {
  const service = await startService()
  let program
  try {
    program = await startProgram()
    const { session } = program
    const run = (script, ...args) => session.execute(script, ...args)
    const { token } = await signIn(session, service)
    const team = (await serviceRequest(token, 'GET', '/teams')).body.teams[0].id
    const general = (await serviceRequest(token, 'GET', `/teams/${team}/channels`)).body.channels.find((c) => c.name === 'general').id
    const dara = await tokenOf(service, DARA)

    await session.waitFor(() => run('return typeof window.halvorenTestChat === "object"'), { what: 'the chat hooks' })
    await session.executeAsync('const done = arguments[arguments.length - 1]; window.halvorenTestChat.start(arguments[0], arguments[1]).then(() => done(true))', team, general)
    // No sidebar yet: the address takes the user to the channel.
    await run('history.pushState({}, "", arguments[0]); dispatchEvent(new PopStateEvent("popstate"))', `/chats/${general}`)
    await session.waitFor(() => run('return document.querySelector(\'[data-testid="chat-header-heading"]\')?.textContent.trim() === "general"'), { what: 'the general channel', timeout: 20_000 })

    const field = await session.find('[data-testid="composer-field"]')
    await session.sendKeys(field, 'hi @da')
    await session.waitFor(() => run('return [...document.querySelectorAll(\'[data-testid="mention-suggestion"]\')].map((r) => r.textContent).join("|").includes("Dara")'), { what: 'Dara among the suggestions' })
    await session.sendKeys(field, ENTER)
    assert.equal(await run('return document.querySelector(\'[data-testid="composer-field"]\').value'), 'hi @Dara ')
    await session.sendKeys(field, ENTER)

    const sent = await session.waitFor(
      async () => (await newestAs(dara.token, team, general)).find((m) => m.content === 'hi @Dara'),
      { what: 'the message at the other member', timeout: 15_000 },
    )
    assert.deepEqual(
      sent.mentions.map((m) => [m.kind, m.user_id, m.start_offset, m.length]),
      [['user', dara.user.id, 3, 5]],
    )

    // An input method composing Khmer: its Enter (key code 229, isComposing) must not send.
    await run(`const area = document.querySelector('[data-testid="composer-field"]')
      area.focus()
      area.dispatchEvent(new CompositionEvent('compositionstart', { bubbles: true }))
      area.value = 'សួស្តី'
      area.dispatchEvent(new InputEvent('input', { bubbles: true, isComposing: true, data: 'សួស្តី' }))
      area.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', keyCode: 229, isComposing: true, bubbles: true, cancelable: true }))`)
    await new Promise((r) => setTimeout(r, 1500))
    assert.equal((await newestAs(dara.token, team, general)).some((m) => m.content === 'សួស្តី'), false, 'nothing sent while composing')
    await run(`const area = document.querySelector('[data-testid="composer-field"]')
      area.dispatchEvent(new CompositionEvent('compositionend', { bubbles: true, data: 'សួស្តី' }))`)
    await session.sendKeys(field, ENTER)
    await session.waitFor(async () => (await newestAs(dara.token, team, general)).filter((m) => m.content === 'សួស្តី').length === 1, {
      what: 'the Khmer text, once',
      timeout: 15_000,
    })

    // The screen fits the window: the header stays in view above the list.
    const headerTop = await run('return document.querySelector(\'[data-testid="chat-header"]\').getBoundingClientRect().top')
    assert.ok(headerTop >= 0, `header at ${headerTop}`)
    mkdirSync(ARTIFACTS, { recursive: true })
    await session.sendKeys(field, 'hi @')
    for (const theme of ['light', 'dark']) {
      await run('document.documentElement.setAttribute("data-theme", arguments[0])', theme)
      await new Promise((r) => setTimeout(r, 600))
      writeFileSync(join(ARTIFACTS, `chat-${theme}.png`), await session.screenshot())
    }
  } finally {
    await program?.stop?.()
    await service.stop()
  }
})
