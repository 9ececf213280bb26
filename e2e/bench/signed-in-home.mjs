#!/usr/bin/env node
// Start-up and memory of the signed-in home against the floor of a bare GTK 3 + WebKitGTK 4.1
// window, side by side in one run. Signs in once with the test build (to make a home with a session
// and its cache), then times the release build from copies of that home.
// Usage: node e2e/bench/signed-in-home.mjs   (HALVOREN_TEST_BINARY, HALVOREN_RELEASE_BINARY, RUNS;
// HALVOREN_EARLIER_BINARY: another release build, say from before a change, in the same rotation)
import { execFileSync } from 'node:child_process'
import { mkdtempSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join, resolve } from 'node:path'
import { runUnderOwnDisplay } from '../lib/benchDisplay.mjs'

runUnderOwnDisplay(import.meta.url)

const here = import.meta.dirname
const release = resolve(process.env.HALVOREN_RELEASE_BINARY ?? join(here, '../../build/release/src/shell/halvoren'))
process.env.HALVOREN_BINARY ??= resolve(join(here, '../../build/test/src/shell/halvoren'))
const { freshHome, startProgram } = await import('../lib/program.mjs')
const { startService } = await import('../lib/chatService.mjs')
const { signIn } = await import('../lib/signInScreen.mjs')

const bare = join(mkdtempSync(join(tmpdir(), 'halvoren-bare-')), 'bare-window')
execFileSync('sh', ['-c', `gcc -O2 -o ${bare} ${join(here, 'bare_window.c')} $(pkg-config --cflags --libs gtk+-3.0 webkit2gtk-4.1)`])

// The release build knows only its built-in service address.
const service = await startService({ PORT: '8080' })
const home = freshHome()
try {
  const program = await startProgram({ home })
  await signIn(program.session, service)
  // Let the first loads reach the cache before the session is copied.
  await new Promise((r) => setTimeout(r, 4000))
  await program.stop()
  const earlier = process.env.HALVOREN_EARLIER_BINARY ? [resolve(process.env.HALVOREN_EARLIER_BINARY)] : []
  execFileSync('/usr/bin/python3', [join(here, 'home-paint.py'), home.home, release, bare, ...earlier], { stdio: 'inherit' })
} finally {
  home.remove()
  await service.stop()
}
