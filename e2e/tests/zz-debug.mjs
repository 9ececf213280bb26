import { writeFileSync } from 'node:fs'
import { freshHome, startProgram } from '../lib/program.mjs'
import { serviceRequest, startService } from '../lib/chatService.mjs'
import { signIn, RECORD_CONSOLE } from '../lib/signInScreen.mjs'
import { startTcpProxy } from '../lib/tcpProxy.mjs'
import { killProgram } from '../lib/processTree.mjs'
const service = await startService()
const proxy = await startTcpProxy(service.url)
const home = freshHome()
let program = await startProgram({ home, service: proxy })
let s = program.session
async function general(team, general) {
  await s.waitFor(() => s.execute('return typeof window.halvorenTestChat === "object"'), { what: 'hooks', timeout: 30000 })
  await s.executeAsync('const done = arguments[arguments.length - 1]; window.halvorenTestChat.start(arguments[0], arguments[1]).then(() => done(true))', team, general)
  await s.execute('history.pushState({}, "", arguments[0]); dispatchEvent(new PopStateEvent("popstate"))', `/chats/${general}`)
  await s.waitFor(() => s.execute('return document.querySelector(\'[data-testid="chat-header-heading"]\')?.textContent.trim() === "general"'), { what: 'general', timeout: 20000 })
}
try {
  const signedIn = await signIn(s, service)
  const token = signedIn.token
  const team = (await serviceRequest(token, 'GET', '/teams')).body.teams[0].id
  const gen = (await serviceRequest(token, 'GET', `/teams/${team}/channels`)).body.channels.find((c) => c.name === 'general').id
  await general(team, gen)
  await s.waitFor(() => s.execute('return window.halvorenTestSession.socketStatus() === "online"'), { what: 'online', timeout: 30000 })
  proxy.stall()
  const field = await s.find('[data-testid="composer-field"]')
  await s.sendKeys(field, 'debug killed')
  await s.sendKeys(field, '\uE007')
  killProgram()
  proxy.reset()
  await program.stop()
  program = await startProgram({ home, service: proxy })
  s = program.session
  await s.execute(RECORD_CONSOLE)
  try { await general(team, gen) } catch (e) { console.log('FAILED', e.message) }
  console.log('path', await s.execute('return location.pathname'))
  writeFileSync('/tmp/i29dbg/relaunch.png', await s.screenshot())
  console.log((await s.execute('return window.__consoleLines')).join('\n').slice(0, 6000))
} finally {
  await program.stop(); await proxy.stop(); home.remove(); await service.stop()
}
