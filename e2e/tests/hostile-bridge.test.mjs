// Hostile calls from page script, as a compromised page would make them: each gets its answer, nothing
// outside the scopes is read, written or fetched, and the program answers normally afterwards.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { mkdirSync, readFileSync, symlinkSync, writeFileSync, existsSync } from 'node:fs'
import { join } from 'node:path'
import { startProgram, freshHome, appId } from '../lib/program.mjs'

// A 1x1 image: the page can tell only whether an image loaded, not read other answers of the scheme.
const png = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=', 'base64')

let p
let home
let downloads
let cache
before(async () => {
  home = freshHome()
  downloads = join(home.home, 'Downloads')
  cache = join(home.env.XDG_DATA_HOME, appId, 'halvoren', 'downloads')
  mkdirSync(downloads, { recursive: true })
  mkdirSync(cache, { recursive: true })
  writeFileSync(join(home.home, 'secret.txt'), 'secret')
  writeFileSync(join(home.home, 'secret.png'), png)
  writeFileSync(join(cache, 'cached.png'), png)
  // Links inside the scopes that lead out of them, as a user's Downloads folder may hold.
  symlinkSync(home.home, join(downloads, 'leak'))
  symlinkSync(join(home.home, 'secret.png'), join(cache, 'leak.png'))
  writeFileSync(join(downloads, 'mine.txt'), 'mine')
  p = await startProgram({ home })
})
after(async () => {
  await p?.stop()
})

// Calls a command from the page; raw bytes when `bytes` is given.
const call = `
  const [cmd, args, bytes, done] = arguments;
  const I = window.__HALVOREN_INTERNALS__;
  const sent = bytes ? I.invoke(cmd, new Uint8Array(bytes), args) : I.invoke(cmd, args);
  sent.then((ok) => done({ ok: ok === undefined ? null : ok }), (err) => done({ err: String(err) }));`

// Runs page script that reports one value.
const script = (body) => `const done = arguments[arguments.length - 1]; (async () => { ${body} })().then(done, (e) => done('threw: ' + e));`

const frameRefused = 'call refused: only the top frame of the embedded page may call the bridge'
const deep = (n) => '['.repeat(n) + ']'.repeat(n)

async function stillAnswers(what) {
  const name = await p.session.executeAsync(call, 'plugin:app|name', {}, null)
  assert.deepEqual(name, { ok: 'Halvoren' }, `the program answers after: ${what}`)
}

test('file commands, downloads and local files stay inside their scopes', async () => {
  const leak = join(downloads, 'leak')
  const longLeak = leak + '/.'.repeat(2100) + '/secret.txt'
  const forbidden = (path) => ({ err: `forbidden path: ${path}` })
  const cases = [
    ['read through a link', 'plugin:fs|read_file', { path: join(leak, 'secret.txt') }, null, forbidden(join(leak, 'secret.txt'))],
    ['read through a link, path too long to resolve', 'plugin:fs|read_file', { path: longLeak }, null, forbidden(longLeak)],
    ['append through a link', 'plugin:fs|write_file', { path: join(leak, 'secret.txt'), options: { append: true } }, [65],
      forbidden(join(leak, 'secret.txt'))],
    ['list through a link', 'plugin:fs|read_dir', { path: leak }, null, forbidden(leak)],
    ['create through a link', 'plugin:fs|mkdir', { path: join(leak, 'made') }, null, forbidden(join(leak, 'made'))],
    ['remove through a link', 'plugin:fs|remove', { path: join(leak, 'secret.txt') }, null, forbidden(join(leak, 'secret.txt'))],
    ['rename out through a link', 'plugin:fs|rename', { oldPath: join(downloads, 'mine.txt'), newPath: join(leak, 'moved.txt') },
      null, forbidden(join(leak, 'moved.txt'))],
    ['copy in through a link', 'plugin:fs|copy_file', { fromPath: join(leak, 'secret.txt'), toPath: join(downloads, 'copy.txt') },
      null, forbidden(join(leak, 'secret.txt'))],
    ['download through a link', 'plugin:upload|download',
      { url: 'https://example.com/x', filePath: join(leak, 'got.txt'), onProgress: { __channel__: 1 } }, null,
      forbidden(join(leak, 'got.txt'))],
    ['download from a host the page policy forbids', 'plugin:upload|download',
      { url: 'http://10.1.2.3/x', filePath: join(downloads, 'got.txt'), onProgress: { __channel__: 1 } }, null,
      { err: "url not allowed by the page's policy: http://10.1.2.3/x" }],
    ['download a local file', 'plugin:upload|download',
      { url: 'file:///etc/passwd', filePath: join(downloads, 'got.txt'), onProgress: { __channel__: 1 } }, null,
      { err: "url not allowed by the page's policy: file:///etc/passwd" }],
  ]
  for (const [what, cmd, args, bytes, expected] of cases) {
    assert.deepEqual(await p.session.executeAsync(call, cmd, args, bytes), expected, what)
    await stillAnswers(what)
  }
  assert.equal(readFileSync(join(home.home, 'secret.txt'), 'utf8'), 'secret')
  for (const made of ['made', 'moved.txt', 'got.txt']) assert.equal(existsSync(join(home.home, made)), false, made)
  assert.equal(existsSync(join(downloads, 'copy.txt')), false)
  assert.equal(existsSync(join(downloads, 'got.txt')), false)

  const shown = script(`
    const img = new Image();
    const loaded = new Promise((r) => { img.onload = () => r('loaded'); img.onerror = () => r('refused'); });
    img.src = 'asset://localhost/' + encodeURIComponent(arguments[0]);
    return loaded;`)
  assert.equal(await p.session.executeAsync(shown, join(cache, 'cached.png')), 'loaded')
  assert.equal(await p.session.executeAsync(shown, join(cache, 'leak.png')), 'refused')
  await stillAnswers('local files through a link')
})

test('SQL cannot reach native memory, process settings or other callers', async () => {
  const db = 'sqlite:hostile.db'
  assert.deepEqual(await p.session.executeAsync(call, 'plugin:sql|load', { db }, null), { ok: db })
  const cases = [
    ["SELECT fts3_tokenizer('simple')", { err: 'not authorized to use function: fts3_tokenizer' }],
    ["SELECT fts3_tokenizer('x', x'4141414141414141')", { err: 'not authorized to use function: fts3_tokenizer' }],
    ["PRAGMA temp_store_directory = '/tmp'", { err: 'not authorized' }],
    ['PRAGMA writable_schema = ON', { err: 'not authorized' }],
    ["ATTACH DATABASE '/tmp/other.db' AS o", { err: 'not authorized' }],
  ]
  for (const [query, expected] of cases) {
    assert.deepEqual(await p.session.executeAsync(call, 'plugin:sql|select', { db, query, values: [] }, null), expected, query)
    await stillAnswers(query)
  }
  // An endless query is stopped at its deadline; another database answers meanwhile.
  const endless = 'WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c'
  const answers = await p.session.executeAsync(
    script(`
      const I = window.__HALVOREN_INTERNALS__;
      const slow = I.invoke('plugin:sql|select', { db: 'sqlite:hostile.db', query: arguments[0], values: [] }).catch(String);
      await I.invoke('plugin:sql|load', { db: 'sqlite:other.db' });
      const started = Date.now();
      const other = await I.invoke('plugin:sql|select', { db: 'sqlite:other.db', query: 'SELECT 1 AS one', values: [] });
      return { other, otherMs: Date.now() - started, slow: await slow };`),
    endless,
  )
  assert.deepEqual(answers.other, [{ one: 1 }])
  assert.ok(answers.otherMs < 2000, `another database answered in ${answers.otherMs} ms`)
  assert.equal(answers.slow, 'the statement ran longer than 10000 ms and was stopped')
  await stillAnswers('an endless query')
})

test('malformed, deep and misdirected calls are refused with a reason', async () => {
  const deepText = `{"cmd":"plugin:event|emit","args":{"event":"x","payload":${deep(100000)}}}`
  const posted = await p.session.executeAsync(
    script(`return JSON.parse(await window.webkit.messageHandlers.halvoren.postMessage(arguments[0]));`),
    deepText,
  )
  assert.deepEqual(posted, { err: 'call refused: the message nests deeper than 256 levels' })
  await stillAnswers('a message nested 100,000 levels deep')

  const cases = [
    ['nested a little too deep', 'plugin:event|emit', { event: 'x', payload: JSON.parse(deep(300)) }, null,
      { err: 'call refused: the message nests deeper than 256 levels' }],
    ['raw bytes where named arguments go', 'call_set_mic', undefined, [1, 2],
      { err: 'command call_set_mic was sent raw bytes where its argument enabled was expected' }],
    ['a framework command outside the grants', 'plugin:window|close', {}, null, { err: 'Command plugin:window|close not allowed by ACL' }],
    ['a command that does not exist', 'launch', {}, null, { err: 'Command launch not found' }],
  ]
  for (const [what, cmd, args, bytes, expected] of cases) {
    assert.deepEqual(await p.session.executeAsync(call, cmd, args, bytes), expected, what)
    await stillAnswers(what)
  }
})

test('frames cannot call the bridge, and the window stays on the embedded page', async () => {
  const fromFrame = await p.session.executeAsync(
    script(`
      const frame = document.createElement('iframe');
      frame.srcdoc = '<p>preview</p>';
      document.body.appendChild(frame);
      await new Promise((r) => frame.addEventListener('load', r, { once: true }));
      const handler = frame.contentWindow.webkit.messageHandlers.halvoren;
      const reply = JSON.parse(await handler.postMessage(JSON.stringify({ cmd: 'notification_permission', args: {} })));
      const guessed = JSON.parse(await handler.postMessage(JSON.stringify({ cmd: 'notification_permission', key: 'guess', args: {} })));
      frame.remove();
      const pull = await fetch('ipc://localhost/pull').then((r) => r.status, (e) => 'failed');
      const raw = await fetch('ipc://localhost/call?cmd=voice_to_m4a', { method: 'POST', body: new Uint8Array([1]) })
        .then((r) => r.status, (e) => 'failed');
      return { reply, guessed, pull, raw };`),
  )
  assert.deepEqual(fromFrame.reply, { err: frameRefused })
  assert.deepEqual(fromFrame.guessed, { err: frameRefused })
  assert.ok([403, 'failed'].includes(fromFrame.pull), `pull without the key: ${fromFrame.pull}`)
  assert.ok([403, 'failed'].includes(fromFrame.raw), `raw call without the key: ${fromFrame.raw}`)
  await stillAnswers('calls from a frame')

  // Navigations the user did not make are refused; the page and its bridge stay.
  for (const target of ['http://127.0.0.1:9/', 'https://example.com/', 'file:///etc/passwd']) {
    await p.session.execute('location.href = arguments[0]', target)
    await new Promise((r) => setTimeout(r, 500))
    assert.equal(await p.session.execute('return location.origin'), 'halvoren://localhost', target)
    await stillAnswers(`a navigation to ${target}`)
  }
  assert.equal(await p.session.execute("return window.open('https://example.com/') === null"), true)
  await stillAnswers('window.open')
})
