// Answers that come long after their calls, as a hostile page can arrange with commands in scope:
// reads of named pipes in Downloads, then slow downloads that wait their turn for seconds of quiet
// until their server goes away and they all fail at once. Ten rounds: every call is answered and the
// same program lives on.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { createServer } from 'node:http'
import { mkdirSync } from 'node:fs'
import { join } from 'node:path'
import { startProgram, freshHome, ownPrograms } from '../lib/program.mjs'

let p
let downloads
before(async () => {
  const home = freshHome()
  downloads = join(home.home, 'Downloads')
  mkdirSync(downloads, { recursive: true })
  for (let i = 0; i < 16; i++) execFileSync('mkfifo', [join(downloads, `pipe-${i}`)])
  p = await startProgram({ home })
})
after(async () => {
  await p?.stop()
})

// A server that sends a byte now and then and never ends its bodies.
async function tricklingServer() {
  const server = createServer((request, response) => {
    response.writeHead(200, { 'Content-Length': '1000000' })
    const timer = setInterval(() => response.write('x'), 500)
    response.on('close', () => clearInterval(timer))
  })
  await new Promise((r) => server.listen(0, '127.0.0.1', r))
  return server
}

// Starts the calls and leaves them pending; the page collects their answers in window.lateAnswers.
const startCalls = `
  const [url, folder, round] = arguments;
  const I = window.__HALVOREN_INTERNALS__;
  const settle = (p) => p.then(() => 'answered', String);
  const reads = Array.from({ length: 16 }, (_, i) => settle(I.invoke('plugin:fs|read_file', { path: folder + '/pipe-' + i })));
  const downloads = Array.from({ length: 24 }, (_, i) =>
    settle(I.invoke('plugin:upload|download', { url: url + '/' + i, filePath: folder + '/slow-' + round + '-' + i, onProgress: { __channel__: 1 } })));
  window.lateAnswers = null;
  Promise.all([Promise.all(reads), Promise.all(downloads)]).then(([reads, downloads]) => (window.lateAnswers = { reads, downloads }));`

test('calls answered after a long quiet, ten times over, reach the page and crash nothing', async () => {
  const [pid] = ownPrograms()
  assert.ok(pid, 'the program runs')
  for (let round = 0; round < 10; round++) {
    const server = await tricklingServer()
    await p.session.execute(startCalls, `http://127.0.0.1:${server.address().port}/slow`, downloads, round)
    // Quiet: no call reaches the program while the downloads trickle and the rest wait their turn.
    await new Promise((r) => setTimeout(r, 4000))
    server.closeAllConnections()
    server.close()
    await p.session.waitFor(() => p.session.execute('return window.lateAnswers !== null'), {
      what: `every answer of round ${round}`,
      timeout: 60_000,
    })
    const answers = await p.session.execute('return window.lateAnswers')
    assert.equal(answers.reads.length, 16)
    for (const [i, answer] of answers.reads.entries())
      assert.equal(answer, `failed to read ${join(downloads, `pipe-${i}`)}: not a regular file`, `round ${round}`)
    assert.equal(answers.downloads.length, 24)
    for (const answer of answers.downloads) assert.match(answer, /^download failed/, `round ${round}`)
    const name = await p.session.executeAsync(
      "const done = arguments[0]; window.__HALVOREN_INTERNALS__.invoke('plugin:app|name').then(done, (e) => done('refused: ' + e))",
    )
    assert.equal(name, 'Halvoren', `the program answers after round ${round}`)
  }
  assert.deepEqual(ownPrograms(), [pid], 'the same program runs after ten rounds')
})
