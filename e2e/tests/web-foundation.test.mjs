// The web client's foundation in the real window: the theme of the first frames, Khmer in its
// bundled font under the page policy, Escape over stacked overlays, and the fatal start screen.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { spawn } from 'node:child_process'
import { mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { isDeepStrictEqual } from 'node:util'
import { freshHome, startProgram } from '../lib/program.mjs'

const PAGE = 'halvoren://localhost/'
const BACKGROUND = { dark: '#1b1f28', light: '#f6f7f9' }
// The colour the window and the web view are given natively, before the page paints.
const WINDOW = '#1b1f28'
const CSS_BACKGROUND = { dark: 'rgb(27, 31, 40)', light: 'rgb(246, 247, 249)' }
const catalogue = (locale) => JSON.parse(readFileSync(new URL(`../../web/src/i18n/locales/${locale}.json`, import.meta.url), 'utf8'))

// Best effort: the web process may still be writing its shader cache after the driver has gone,
// and a temporary home left behind is harmless.
function removeHome(home) {
  try {
    rmSync(home.home, { recursive: true, force: true, maxRetries: 3, retryDelay: 100 })
  } catch {}
}

async function withProgram(home, fn) {
  const p = await startProgram({ home })
  try {
    return await fn(p.session)
  } finally {
    await p.stop()
  }
}

// A home whose desktop asks for a dark or a light colour scheme.
function homeWithDesktopScheme(scheme) {
  const home = freshHome()
  const gtk = join(home.env.XDG_CONFIG_HOME, 'gtk-3.0')
  mkdirSync(gtk, { recursive: true })
  writeFileSync(join(gtk, 'settings.ini'), `[Settings]\ngtk-application-prefer-dark-theme=${scheme === 'dark' ? 1 : 0}\n`)
  return home
}

// Reads one pixel of the program's window from the X server, from the moment the window maps,
// and prints every colour change: what a user sees, independent of the page's own view of itself.
const PIXEL_WATCH = `
import sys, time
from Xlib import X, display
d = display.Display()
root = d.screen().root
fx, fy = float(sys.argv[1]), float(sys.argv[2])
def find():
    for w in root.query_tree().children:
        try:
            if w.get_wm_name() == 'Halvoren' and w.get_attributes().map_state == X.IsViewable:
                return w
        except Exception:
            pass
start = time.monotonic()
w = find()
while w is None:
    time.sleep(0.002)
    w = find()
g = w.get_geometry()
x, y = int(g.width * fx), int(g.height * fy)
last = None
while True:
    try:
        px = w.get_image(x, y, 1, 1, X.ZPixmap, 0xFFFFFFFF).data
    except Exception:
        break
    colour = '#%02x%02x%02x' % (px[2], px[1], px[0])
    if colour != last:
        print('%d %s' % ((time.monotonic() - start) * 1000, colour), flush=True)
        last = colour
    time.sleep(0.002)
`

function watchWindowPixel(fx = 0.02, fy = 0.98) {
  const child = spawn('/usr/bin/python3', ['-c', PIXEL_WATCH, String(fx), String(fy)], { stdio: ['ignore', 'pipe', 'inherit'] })
  let out = ''
  child.stdout.on('data', (d) => (out += d))
  return {
    async stop() {
      child.kill()
      await new Promise((r) => (child.exitCode !== null || child.signalCode !== null ? r() : child.once('exit', r)))
      return out.trim().split('\n').filter(Boolean).map((line) => line.split(' ')[1])
    },
  }
}

test('the first frames already have the stored theme, and no later frame changes it', async (t) => {
  // The window is dark until the page paints; the page must then paint its final colour at once.
  const cases = [
    { stored: 'dark', desktop: 'light', expected: 'dark' },
    { stored: 'light', desktop: 'dark', expected: 'light' },
    { stored: 'system', desktop: 'dark', expected: 'dark' },
    { stored: 'system', desktop: 'light', expected: 'light' },
  ]
  for (const { stored, desktop, expected } of cases) {
    await t.test(`stored ${stored}, desktop ${desktop}`, async () => {
      const home = homeWithDesktopScheme(desktop)
      try {
        await withProgram(home, (s) => s.execute('localStorage.setItem("theme", arguments[0])', stored))

        const pixels = watchWindowPixel()
        const frames = await withProgram(home, async (s) => {
          await s.waitFor(() => s.execute('return window.halvorenTest?.themeWatchDone === true'), { what: 'the frame watch', timeout: 30000 })
          return s.execute('return window.halvorenTest.themeFrames')
        })
        const seen = await pixels.stop()

        // Sampled by the test build before any app code ran: the stamp and the style sheet alone.
        assert.equal(frames[0].theme, expected)
        assert.equal(frames[0].background, CSS_BACKGROUND[expected])
        assert.deepEqual([...new Set(frames.map((f) => f.background))], [CSS_BACKGROUND[expected]], JSON.stringify(frames))

        // On screen: whatever the window shows before the page paints (never the other page colour,
        // though for a light page the window's own colour is the dark one), then only the expected one.
        const other = expected === 'dark' ? 'light' : 'dark'
        const firstPage = seen.indexOf(BACKGROUND[expected])
        assert.ok(firstPage >= 0, `the page colour never showed: ${seen}`)
        assert.ok(seen.slice(0, firstPage).every((c) => c !== BACKGROUND[other] || c === WINDOW), `before the page: ${seen}`)
        assert.ok(seen.slice(firstPage).every((c) => c === BACKGROUND[expected]), `after the first page frame: ${seen}`)
      } finally {
        removeHome(home)
      }
    })
  }
})

test('a stored Khmer locale shows translated texts in the bundled Noto Sans Khmer, under the release policy', async () => {
  const km = catalogue('km')
  const en = catalogue('en')
  assert.notEqual(km.login.steps.phone, en.login.steps.phone)
  const home = freshHome()
  try {
    await withProgram(home, async (s) => {
      await s.execute('localStorage.setItem("locale", "km")')
      await s.navigate(PAGE)
      // Looked up on every try: the screen may render the heading anew while it starts.
      const stepTitle = async () => {
        const heading = await s.find('[data-testid="login-step"]').catch(() => null)
        return heading && (await s.elementText(heading).catch(() => null))
      }
      await s.waitFor(async () => (await stepTitle()) === km.login.steps.phone, { what: 'the Khmer step title' })
      assert.equal(await s.elementText(await s.find('[data-testid="login-next"]')), km.login.next)

      const seen = await s.executeAsync(`
        const done = arguments[0];
        document.fonts.ready.then(() => {
          const el = document.querySelector('[data-testid="login-step"]');
          const style = getComputedStyle(el);
          const text = el.textContent.trim();
          const width = (family) => {
            const probe = document.createElement('span');
            probe.textContent = text;
            probe.style.cssText = 'position:absolute;visibility:hidden;white-space:nowrap';
            Object.assign(probe.style, { fontFamily: family, fontSize: style.fontSize, fontWeight: style.fontWeight });
            document.body.append(probe);
            const w = probe.getBoundingClientRect().width;
            probe.remove();
            return w;
          };
          let evalRefused = false;
          try { (0, eval)('1') } catch (e) { evalRefused = true }
          done({
            family: style.fontFamily,
            checked: document.fonts.check('16px "Noto Sans Khmer"', text),
            khmerFacesLoaded: [...document.fonts].filter((f) => f.family.replace(/"/g, '') === 'Noto Sans Khmer'
              && f.unicodeRange.includes('1780') && f.status === 'loaded').length,
            widths: {
              own: width(style.fontFamily),
              noto: width('"Noto Sans Khmer"'),
              withoutNoto: width(style.fontFamily.replace(/,\\s*"?Noto Sans Khmer"?/, '')),
            },
            foreign: performance.getEntriesByType('resource').map((e) => e.name).filter((n) => !n.startsWith('${PAGE}')),
            evalRefused,
          });
        });`)
      assert.match(seen.family, /Noto Sans Khmer/)
      assert.equal(seen.checked, true)
      // Web fonts load only when text needs them: a loaded Khmer face means the renderer used it.
      assert.ok(seen.khmerFacesLoaded > 0, JSON.stringify(seen))
      assert.ok(Math.abs(seen.widths.own - seen.widths.noto) < 0.5, JSON.stringify(seen.widths))
      assert.ok(Math.abs(seen.widths.own - seen.widths.withoutNoto) >= 0.5, JSON.stringify(seen.widths))
      assert.deepEqual(seen.foreign, [], 'nothing fetched from outside the page')
      // Messages cannot be compiled here, so the texts above came precompiled.
      assert.equal(seen.evalRefused, true)
    })
  } finally {
    removeHome(home)
  }
})

const pressEscape = (s) =>
  s.cmd('POST', '/actions', {
    actions: [{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: '\uE00C' }, { type: 'keyUp', value: '\uE00C' }] }],
  })

const overlaysOpen = (s) =>
  s.execute(`return {
    sheet: document.querySelectorAll('[role="dialog"]').length,
    dialog: document.querySelectorAll('[role="alertdialog"]').length,
    scrollLocked: document.body.style.overflow === 'hidden',
  }`)

test('Escape closes a dialog over a sheet one at a time, then the sheet, then unlocks scrolling', async () => {
  const p = await startProgram()
  try {
    const s = p.session
    await s.waitFor(() => s.execute('return performance.getEntriesByName("halvoren:root-mounted").length > 0'), { what: 'the mount' })
    assert.equal(await s.executeAsync('const done = arguments[0]; window.halvorenTest.openOverlayHarness().then(done, (e) => done(String(e)))'), '/test/overlays')
    await s.click(await s.waitFor(() => s.find('[data-testid="open-sheet"]'), { what: 'the harness' }))
    await s.click(await s.waitFor(() => s.find('[data-testid="open-dialog"]'), { what: 'the sheet' }))
    await s.waitFor(async () => (await overlaysOpen(s)).dialog === 1, { what: 'the dialog' })
    assert.deepEqual(await overlaysOpen(s), { sheet: 1, dialog: 1, scrollLocked: true })

    const steps = [
      { sheet: 1, dialog: 0, scrollLocked: true },
      { sheet: 0, dialog: 0, scrollLocked: false },
      { sheet: 0, dialog: 0, scrollLocked: false },
    ]
    for (const expected of steps) {
      await pressEscape(s)
      // Leave transitions run before the element goes.
      await s.waitFor(async () => isDeepStrictEqual(await overlaysOpen(s), expected), {
        what: `after Escape: ${JSON.stringify(expected)}`,
      })
    }
    assert.equal(await s.execute('return location.pathname'), '/test/overlays', 'Escape with nothing open leaves the page alone')
  } finally {
    await p.stop()
    removeHome(p.home)
  }
})

test('the fatal start screen shows an error text with markup as plain text', async () => {
  const message = '<img src="x" onerror="window.__markupRan = 1"><b id="injected">bold</b> & <script>window.__markupRan = 2</script>'
  const p = await startProgram()
  try {
    const s = p.session
    await s.waitFor(() => s.execute('return performance.getEntriesByName("halvoren:root-mounted").length > 0'), { what: 'the mount' })
    await s.execute('sessionStorage.setItem("halvoren-test:fail-start", arguments[0])', message)
    await s.navigate(PAGE)
    // The sign-in screen has a heading too; only the fatal screen has the details block.
    const details = await s.elementText(await s.waitFor(() => s.find('#app pre'), { what: 'the fatal screen' }))
    assert.equal(await s.elementText(await s.find('#app h1')), 'Halvoren failed to start')
    assert.ok(details.startsWith(message), details)
    assert.deepEqual(
      await s.execute(`return {
        elements: document.querySelectorAll('#app img, #app b, #app script, #injected').length,
        ran: window.__markupRan ?? null,
      }`),
      { elements: 0, ran: null },
    )
  } finally {
    await p.stop()
    removeHome(p.home)
  }
})
