// What a call needs around the program: a private sound server, the test media server (admitting the
// tokens the chat service signs), the chat service handing out its address, and the program on that
// sound server. `stop` ends whatever was started, newest first, and reports what failed to stop.
import { startProgram } from './program.mjs'
import { startService } from './chatService.mjs'
import { startMediaServer } from './mediaServer.mjs'
import { startSoundServer } from './soundServer.mjs'

export async function startCallWorld({ programEnv = {} } = {}) {
  const stops = []
  const stop = async () => {
    for (const end of stops.splice(0).reverse()) {
      await Promise.resolve()
        .then(end)
        .catch((e) => console.error(e))
    }
  }
  try {
    const sound = await startSoundServer()
    stops.push(() => sound.stop())
    const media = await startMediaServer({ token: '*' })
    stops.push(() => media.stop())
    const service = await startService({ MEDIA_URL: media.url })
    stops.push(() => service.stop())
    const program = await startProgram({ env: { ...sound.env, ...programEnv } })
    stops.push(() => program.home.remove(), () => program.stop())
    return { sound, media, service, program, session: program.session, stop }
  } catch (e) {
    await stop()
    throw e
  }
}
