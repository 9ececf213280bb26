// A second member of the team on the team socket, as another signed-in client would be: it keeps
// every frame it receives and can send its own.
import { createRequire } from 'node:module'
import { join } from 'node:path'
import { serviceRequest } from './chatService.mjs'

const require = createRequire(join(import.meta.dirname, '../../service/package.json'))
const WebSocket = require('ws')

/** Signs the member with `phone` in on the service (its one-time code) and answers its token and user. */
export async function memberToken(service, phone) {
  const start = await serviceRequest(null, 'POST', '/auth/start', { phone })
  const verify = await serviceRequest(null, 'POST', '/auth/verify_totp', { user_id: start.body.user_id, code: await service.code(phone) })
  if (verify.status !== 200) throw new Error(`sign-in of ${phone}: ${verify.status} ${JSON.stringify(verify.body)}`)
  return verify.body
}

export function openMemberSocket(service, team, token) {
  const url = `${service.url.replace(/^http/, 'ws')}/ws/team/${team}?token=${encodeURIComponent(token)}`
  return new Promise((resolve, reject) => {
    const ws = new WebSocket(url)
    const frames = []
    ws.on('message', (data) => frames.push(JSON.parse(data.toString())))
    ws.once('error', reject)
    ws.once('open', () =>
      resolve({
        frames,
        send: (frame) => ws.send(JSON.stringify(frame)),
        /** The first received frame matching `pred`, waiting up to `ms`. */
        async next(pred, ms = 15_000) {
          const until = Date.now() + ms
          for (;;) {
            const found = frames.find(pred)
            if (found) return found
            if (Date.now() > until) throw new Error('no matching frame in time')
            await new Promise((r) => setTimeout(r, 100))
          }
        },
        close: () => ws.close(),
      }),
    )
  })
}
