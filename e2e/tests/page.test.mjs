import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { startProgram } from '../lib/program.mjs'

let p
before(async () => {
  p = await startProgram()
})
after(async () => {
  await p?.stop()
})

// Runs in the page and reports whether a request was refused by the page's policy.
const blockedByPolicy = `
  const [kind, url, done] = arguments;
  let blocked = false;
  const seen = (e) => { if (e.blockedURI && e.blockedURI.startsWith(url.slice(0, 20))) blocked = true };
  document.addEventListener('securitypolicyviolation', seen);
  const settle = () => setTimeout(() => { document.removeEventListener('securitypolicyviolation', seen); done(blocked) }, 300);
  if (kind === 'fetch') fetch(url).then(settle, settle);
  else if (kind === 'img') { const i = new Image(); i.onload = i.onerror = settle; i.src = url; }
  else if (kind === 'ws') { try { const s = new WebSocket(url); s.onerror = s.onclose = settle } catch { settle() } }`

test('route paths answer the page, so a reload on any route shows the client', async () => {
  for (const path of ['/home', '/channels/abc/', '/missing-image.webp']) {
    const answer = await p.session.executeAsync(`
      const [path, done] = arguments;
      fetch(path).then(async (r) => done([r.status, r.headers.get('content-type'), (await r.text()).includes('<div id="app">')]),
                       (e) => done(String(e)));`, path)
    assert.deepEqual(answer, [200, 'text/html', true], path)
  }
})

test('the inline theme stamp runs; other inline scripts do not', async () => {
  const { session } = p
  await session.navigate('halvoren://localhost/')
  await session.waitFor(() => session.execute('return document.readyState === "complete"'))
  const theme = await session.execute('return document.documentElement.getAttribute("data-theme")')
  assert.match(theme, /^(dark|light)$/)
  const ran = await session.executeAsync(`
    const done = arguments[0];
    const s = document.createElement('script');
    s.textContent = 'window.__injected = true';
    document.head.appendChild(s);
    setTimeout(() => done(window.__injected === true), 100);`)
  assert.equal(ran, false)
  // The style element carries the nonce of this answer, so its rules apply.
  const bg = await session.execute('return getComputedStyle(document.documentElement).backgroundColor')
  assert.ok(['rgb(27, 31, 40)', 'rgb(246, 247, 249)'].includes(bg), bg)
})

test('connections and images follow the policy', async () => {
  // The test build admits the chat service on any loopback port; nothing else over plain http.
  const cases = [
    ['fetch', 'http://localhost:8080/config', false],
    ['ws', 'ws://localhost:8080/ws/team/x', false],
    ['fetch', 'http://127.0.0.1:41234/config', false],
    ['ws', 'ws://127.0.0.1:41234/ws/team/x', false],
    ['fetch', 'http://10.0.0.1:8080/elsewhere', true],
    ['fetch', 'http://example.invalid/elsewhere', true],
    ['img', 'http://localhost:8080/missing.png', false],
    ['img', 'http://127.0.0.1:41234/missing.png', false],
    ['img', 'http://example.invalid/pixel.png', true],
    ['img', 'https://example.invalid/pixel.png', false],
  ]
  for (const [kind, url, blocked] of cases) {
    assert.equal(await p.session.executeAsync(blockedByPolicy, kind, url), blocked, `${kind} ${url}`)
  }
})
