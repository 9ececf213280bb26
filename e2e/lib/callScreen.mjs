// Using the call screen as a person does: controls that rest out of sight over pictures are found
// by moving the mouse to them; the test build's camera is given pictures to play.
import { execFileSync } from 'node:child_process'
import { mkdirSync } from 'node:fs'
import { join } from 'node:path'
import { click } from './signInScreen.mjs'

/** `sessionOf` answers the WebDriver session (tests start it in their `before`). */
export function callScreen(sessionOf) {
  const run = (script, ...args) => sessionOf().execute(script, ...args)
  const controlsHidden = () =>
    run('return !!document.querySelector(\'[data-testid="call-chrome-bottom"][data-hidden], [data-testid="call-chrome-top"][data-hidden]\')')
  const mouse = (...moves) =>
    sessionOf().actions([{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: moves.map(([x, y]) => ({ type: 'pointerMove', x, y, duration: 40 })) }])
  const centreOf = (testId) =>
    run('const r = document.querySelector(`[data-testid="${arguments[0]}"]`).getBoundingClientRect(); return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)]', testId)
  // The pointer goes onto the button (the controls come back and stay while pointed at), then clicks.
  async function press(testId) {
    const [x, y] = await centreOf(testId)
    await mouse([x - 40, y], [x, y])
    await sessionOf().waitFor(async () => !(await controlsHidden()), { what: 'the controls back after a mouse move', timeout: 20_000 })
    await mouse([x + 1, y])
    await click(sessionOf(), testId)
  }
  return { controlsHidden, mouse, centreOf, press }
}

/** The test build's camera plays a folder of pictures under the program's data directory, as an MJPG device would. */
export function givePictureCamera(program) {
  const device = join(program.home.env.XDG_DATA_HOME, 'halvoren-test-cameras', 'video0')
  mkdirSync(device, { recursive: true })
  execFileSync('gst-launch-1.0', ['-q', 'videotestsrc', 'num-buffers=10', '!', 'video/x-raw,width=640,height=360', '!', 'jpegenc', '!', 'multifilesink', `location=${join(device, 'frame%02d.jpg')}`])
}
