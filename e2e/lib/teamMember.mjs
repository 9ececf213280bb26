// Another member of a team, signed in from outside the program: a token and the team socket,
// keeping every frame that reaches them.
import { createRequire } from 'node:module'
import { resolve } from 'node:path'
import assert from 'node:assert/strict'
import { serviceRequest } from './chatService.mjs'

const WebSocket = createRequire(resolve(import.meta.dirname, '../../service/package.json'))('ws')

// The service takes each authenticator step's code once per person: the step each phone last
// signed in at here, so that a second sign-in of the same person waits for the next step.
const TOTP_STEP_MS = 30_000
const stepsUsed = new Map()
const stepNow = () => Math.floor(Date.now() / TOTP_STEP_MS)

/** Waits until `phone` has a code not yet used from this test file, and counts it as used. */
export async function takeCodeStep(phone) {
  while (stepsUsed.get(phone) >= stepNow()) await new Promise((r) => setTimeout(r, 250))
  stepsUsed.set(phone, stepNow())
}

export async function signInMember(service, phone) {
  await takeCodeStep(phone)
  const start = await serviceRequest(null, 'POST', '/auth/start', { phone })
  const verify = await serviceRequest(null, 'POST', '/auth/verify_totp', { user_id: start.body.user_id, code: await service.code(phone) })
  assert.equal(verify.status, 200, JSON.stringify(verify.body))
  return verify.body
}

export async function openTeamSocket(service, token, team) {
  const url = `${service.url.replace(/^http/, 'ws')}/ws/team/${encodeURIComponent(team)}?token=${encodeURIComponent(token)}`
  const ws = new WebSocket(url)
  const frames = []
  ws.on('message', (data) => frames.push(JSON.parse(String(data))))
  await new Promise((ok, fail) => {
    ws.once('open', ok)
    ws.once('error', fail)
  })
  return {
    frames,
    send: (frame) => ws.send(JSON.stringify(frame)),
    close: () => ws.close(),
  }
}
