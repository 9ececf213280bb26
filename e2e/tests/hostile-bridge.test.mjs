// Hostile calls from page script, as a compromised page would make them: each gets its answer, nothing
// outside the scopes is read, written or fetched, and the program answers normally afterwards.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { createServer } from 'node:http'
import { closeSync, mkdirSync, openSync, readFileSync, symlinkSync, writeFileSync, existsSync, ftruncateSync } from 'node:fs'
import { join } from 'node:path'
import { startProgram, freshHome, appId } from '../lib/program.mjs'
import { treeMegabytes } from '../lib/processTree.mjs'
import { startNotificationDaemon } from '../lib/notificationDaemon.mjs'

// A 1x1 image: the page can tell only whether an image loaded, not read other answers of the scheme.
const png = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=', 'base64')

// The highest reading of the tree's memory while the tests run, sampled every 50 ms.
let peakMegabytes = 0
let baseMegabytes = 0
const sampler = setInterval(() => (peakMegabytes = Math.max(peakMegabytes, treeMegabytes())), 50)

let p
let home
let downloads
let cache
let daemon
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
  daemon = await startNotificationDaemon()
  p = await startProgram({ home })
  baseMegabytes = treeMegabytes()
})
after(async () => {
  clearInterval(sampler)
  await p?.stop()
  await daemon?.stop()
})

function reportPeak(what) {
  console.log(`peak memory of the program's process tree during ${what}: ${peakMegabytes.toFixed(0)} MB ` +
    `(${baseMegabytes.toFixed(0)} MB after start, ratio ${(peakMegabytes / baseMegabytes).toFixed(2)})`)
  const peak = peakMegabytes
  peakMegabytes = 0
  return peak
}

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
    ['SELECT zeroblob(1000000000)', { err: 'string or blob too big' }],
    ["SELECT printf('%.*c', 2000000000, 'x')", { err: 'string or blob too big' }],
    ["WITH RECURSIVE d(x) AS (SELECT 'ab' UNION ALL SELECT x || x FROM d) SELECT length(x) FROM d", { err: 'string or blob too big' }],
    ['PRAGMA mmap_size = 1000000000', { err: 'not authorized' }],
    ['PRAGMA cache_size = -4000000', { err: 'not authorized' }],
    ['PRAGMA journal_mode = MEMORY', { err: 'not authorized' }],
    ['PRAGMA locking_mode = EXCLUSIVE', { err: 'not authorized' }],
    ['PRAGMA synchronous = OFF', { err: 'not authorized' }],
    ['WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 8) SELECT zeroblob(16000000) AS b FROM c',
      { err: 'the answer is above the limit of 67108864 bytes' }],
    ["SELECT x'00ff' AS b", { ok: [{ b: { $blob: 'AP8=' } }] }],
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

test('files that are no files, a huge file, the scope roots and a copy onto itself', async () => {
  const pipe = join(downloads, 'pipe')
  execFileSync('mkfifo', [pipe])
  const huge = join(downloads, 'huge.bin')
  const fd = openSync(huge, 'w')
  ftruncateSync(fd, 2 ** 31)
  closeSync(fd)
  const config = join(home.env.XDG_CONFIG_HOME, appId)
  mkdirSync(config, { recursive: true })
  const rootRefused = (path) => ({ err: `a root of the file scope cannot be removed or renamed: ${path}` })
  const cases = [
    ['a 2 GB file without a limit', 'plugin:fs|read_file', { path: huge }, null,
      { err: `failed to read ${huge}: the file is larger than the limit of 268435456 bytes` }],
    ['remove the Downloads folder itself', 'plugin:fs|remove', { path: downloads, options: { recursive: true } }, null, rootRefused(downloads)],
    ['remove the configuration folder', 'plugin:fs|remove', { path: config, options: { recursive: true } }, null, rootRefused(config)],
    ['rename the Downloads folder', 'plugin:fs|rename', { oldPath: downloads, newPath: join(config, 'moved') }, null, rootRefused(downloads)],
    ['copy a file onto itself', 'plugin:fs|copy_file', { fromPath: join(downloads, 'mine.txt'), toPath: join(downloads, 'mine.txt') }, null,
      { err: `failed to copy ${join(downloads, 'mine.txt')}: source and target are the same file` }],
  ]
  for (const [what, cmd, args, bytes, expected] of cases) {
    assert.deepEqual(await p.session.executeAsync(call, cmd, args, bytes), expected, what)
    await stillAnswers(what)
  }
  assert.equal(readFileSync(join(downloads, 'mine.txt'), 'utf8'), 'mine')
  assert.ok(existsSync(config))

  // A named pipe nobody writes to, read 32 times at once: every read is refused at once.
  const reads = await p.session.executeAsync(
    script(`
      const I = window.__HALVOREN_INTERNALS__;
      const all = Array.from({ length: 32 }, () => I.invoke('plugin:fs|read_file', { path: arguments[0] }).then(() => 'read', String));
      return Promise.all(all);`),
    pipe,
  )
  assert.deepEqual(new Set(reads), new Set([`failed to read ${pipe}: not a regular file`]))
  await stillAnswers('32 reads of a named pipe')
})

test('downloads that trickle for ever starve neither SQL nor file commands', async () => {
  const server = createServer((request, response) => {
    response.writeHead(200, { 'Content-Length': '1000000' })
    const timer = setInterval(() => response.write('x'), 500)
    response.on('close', () => clearInterval(timer))
  })
  await new Promise((r) => server.listen(0, '127.0.0.1', r))
  const url = `http://127.0.0.1:${server.address().port}/slow`
  try {
    const answers = await p.session.executeAsync(
      script(`
        const [url, folder] = arguments;
        const I = window.__HALVOREN_INTERNALS__;
        let ended = 0;
        for (let i = 0; i < 32; i++)
          I.invoke('plugin:upload|download', { url, filePath: folder + '/slow-' + i, onProgress: { __channel__: 1 } })
            .finally(() => ended++);
        await new Promise((r) => setTimeout(r, 1000));
        let started = Date.now();
        await I.invoke('plugin:sql|load', { db: 'sqlite:hostile.db' });
        const rows = await I.invoke('plugin:sql|select', { db: 'sqlite:hostile.db', query: 'SELECT 1 AS one', values: [] });
        const sqlMs = Date.now() - started;
        started = Date.now();
        const bytes = await I.invoke('plugin:fs|read_file', { path: folder + '/mine.txt' });
        const readMs = Date.now() - started;
        return { rows, text: new TextDecoder().decode(bytes), sqlMs, readMs, endedMeanwhile: ended };`),
      url,
      downloads,
    )
    console.log(`with 32 trickling downloads: SQL answered in ${answers.sqlMs} ms, a file read in ${answers.readMs} ms`)
    assert.deepEqual(answers.rows, [{ one: 1 }])
    assert.equal(answers.text, 'mine')
    assert.equal(answers.endedMeanwhile, 0, 'the downloads were still running when the other commands answered')
    await stillAnswers('32 trickling downloads')
  } finally {
    server.closeAllConnections()
    server.close()
  }
})

test('the main window stays on the embedded page and notifications stay text', async () => {
  for (const target of ['about:blank', 'blob']) {
    await p.session.execute(
      target === 'blob' ? "location.href = URL.createObjectURL(new Blob(['<p>nothing</p>'], { type: 'text/html' }))" : 'location.href = arguments[0]',
      target,
    )
    await new Promise((r) => setTimeout(r, 500))
    assert.equal(await p.session.execute('return location.origin'), 'halvoren://localhost', target)
    await stillAnswers(`a navigation to ${target}`)
  }

  const body = 'Mallory: <a href="https://x.test">see</a> <img src="file:///etc/passwd"/> & more'
  assert.deepEqual(
    await p.session.executeAsync(call, 'notify_message', { title: 'Mallory <b>M</b>', body, target: {}, silent: true }, null),
    { ok: null },
  )
  let shown
  for (let i = 0; i < 100 && !shown; i++) {
    shown = daemon.shown.find((n) => n.summary === 'Mallory <b>M</b>')
    if (!shown) await new Promise((r) => setTimeout(r, 100))
  }
  assert.ok(shown, 'the notification reached the notification service')
  assert.equal(shown.body, 'Mallory: &lt;a href="https://x.test"&gt;see&lt;/a&gt; &lt;img src="file:///etc/passwd"/&gt; &amp; more')
})

test('the hostile calls above stay within 1 GB of memory', () => {
  assert.ok(reportPeak('the hostile calls') < 1024)
})

// Printed: the page's own copy and the program's one copy of the body in flight are the floor.
test('large bodies: one above the limit is refused at once, four large ones go one after another', async () => {
  await p.session.setTimeouts({ script: 280000 })
  const answers = await p.session.executeAsync(
    script(`
      const I = window.__HALVOREN_INTERNALS__;
      const body = new Uint8Array(250 * 1024 * 1024);
      const four = await Promise.all([0, 1, 2, 3].map(() => I.invoke('voice_to_m4a', body).then(() => 'answered', String)));
      const started = Date.now();
      const huge = await I.invoke('voice_to_m4a', new Uint8Array(1024 * 1024 * 1024)).then(() => 'answered', String);
      return { four, huge, hugeMs: Date.now() - started };`),
  )
  reportPeak('four 250 MB bodies and a 1 GB one')
  console.log(`a 1 GB body was answered in ${answers.hugeMs} ms: ${answers.huge}`)
  assert.equal(answers.four.length, 4)
  for (const answer of answers.four) assert.ok(typeof answer === 'string' && answer.length > 0, answer)
  assert.equal(answers.huge, 'call refused: the body is above the limit of 268435456 bytes')
  await stillAnswers('four 250 MB bodies and a 1 GB one')
})
