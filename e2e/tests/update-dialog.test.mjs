// A newer signed release on a release host of this test's own (TLS with its own certificate, a
// signing key of its own) is offered in the update dialog as the program starts; Install hands the verified
// package to the installation's package manager (a stand-in on PATH that keeps what it was given),
// then the program restarts. A package that does not match its signature never reaches it.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { randomBytes } from 'node:crypto'
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { createServer } from 'node:https'
import { tmpdir } from 'node:os'
import { join, resolve } from 'node:path'
import { ownPrograms, startProgram } from '../lib/program.mjs'
import { startService } from '../lib/chatService.mjs'
import { createUpdateKey } from '../lib/updateKey.mjs'
import { signIn } from '../lib/signInScreen.mjs'

const artifacts = resolve(process.env.HALVOREN_ARTIFACTS ?? 'artifacts')
const VERSION = '1.2.0'
const TITLE = `Halvoren ${VERSION} is available`

let dir
let key
let host
let service
const release = { pkg: randomBytes(256 * 1024), signature: '', served: null }
const requests = []

before(async () => {
  dir = mkdtempSync(join(tmpdir(), 'halvoren-e2e-release-'))
  execFileSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '1', '-subj', '/CN=127.0.0.1',
    '-addext', 'subjectAltName=IP:127.0.0.1', '-keyout', join(dir, 'tls.key'), '-out', join(dir, 'tls.crt')], { stdio: 'ignore' })
  key = createUpdateKey()
  writeFileSync(join(dir, 'pkg'), release.pkg)
  execFileSync('minisign', ['-S', '-s', key.secretKey, '-m', join(dir, 'pkg'), '-x', join(dir, 'pkg.minisig')], { stdio: 'ignore' })
  release.signature = readFileSync(join(dir, 'pkg.minisig')).toString('base64')

  // The package goes out in chunks over about two seconds, so the download is seen progressing.
  host = createServer({ key: readFileSync(join(dir, 'tls.key')), cert: readFileSync(join(dir, 'tls.crt')) }, async (req, res) => {
    requests.push(req.url)
    if (/^\/desktop\/latest(-[a-z0-9_-]+)?\.json$/.test(req.url)) {
      res.setHeader('content-type', 'application/json')
      res.end(JSON.stringify({ version: VERSION, notes: 'Faster start', pub_date: '2026-12-01T09:00:00Z',
        url: `https://127.0.0.1:${host.address().port}/desktop/halvoren-${VERSION}.pkg`, signature: release.signature }))
    } else if (req.url === `/desktop/halvoren-${VERSION}.pkg`) {
      const body = release.served
      res.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': body.length })
      for (let at = 0; at < body.length; at += 16 * 1024) {
        res.write(body.subarray(at, at + 16 * 1024))
        await new Promise((r) => setTimeout(r, 120))
      }
      res.end()
    } else {
      res.writeHead(404).end()
    }
  })
  await new Promise((ok) => host.listen(0, '127.0.0.1', ok))
  service = await startService()
  mkdirSync(artifacts, { recursive: true })
})

after(async () => {
  host?.close()
  host?.closeAllConnections()
  await service?.stop()
  key?.remove()
  if (dir) rmSync(dir, { recursive: true, force: true })
})

// A package manager that notes its arguments and keeps a copy of the package it was handed.
function fakePackageManager(name) {
  const bin = join(dir, `${name}-bin`)
  mkdirSync(bin)
  const notes = join(dir, `${name}-installed`)
  writeFileSync(join(bin, 'pkexec'), `#!/bin/sh\nfor last; do :; done\ncp "$last" "${notes}.pkg"\nprintf '%s\\n' "$@" > "${notes}.args"\n`)
  chmodSync(join(bin, 'pkexec'), 0o755)
  return { path: `${bin}:${process.env.PATH}`, args: `${notes}.args`, pkg: `${notes}.pkg` }
}

async function startInstallation(kind, manager) {
  const env = {
    ...key.env(`127.0.0.1:${host.address().port}`),
    HALVOREN_TEST_CA_FILE: join(dir, 'tls.crt'),
    HALVOREN_TEST_INSTALL_KIND: kind,
    PATH: manager.path,
  }
  return startProgram({ env })
}

const dialogTitle = (session) => session.execute('return document.querySelector("[role=alertdialog] h2")?.textContent ?? null')
const dialogButtons = (session) => session.execute('return [...document.querySelectorAll("[role=alertdialog] button")].map((b) => b.textContent.trim())')

async function offered(session) {
  await session.waitFor(async () => (await dialogTitle(session)) === TITLE, { what: 'the update dialog', timeout: 30_000 })
  // The panel's entry transition.
  await new Promise((r) => setTimeout(r, 500))
}

async function press(session, label) {
  const at = (await dialogButtons(session)).indexOf(label)
  if (at < 0) throw new Error(`no button "${label}" in the update dialog`)
  // The two buttons are siblings in the dialog's footer.
  await session.click(await session.find(`[role=alertdialog] button:nth-of-type(${at + 1})`))
}

async function reloadIn(session, theme) {
  await session.execute('localStorage.setItem("theme", arguments[0]); location.reload()', theme)
  await session.waitFor(async () => (await session.execute('return document.documentElement.dataset.theme')) === theme, { what: `the ${theme} page` })
}

test('rpm installation: offered, Later closes, a tampered package is refused, Install runs rpm and restarts', { timeout: 240_000 }, async () => {
  const manager = fakePackageManager('rpm')
  const program = await startInstallation('rpm', manager)
  const { session } = program
  try {
    release.served = release.pkg
    // The check runs as the root mounts: the offer comes over the sign-in screen.
    await offered(session)
    assert.deepEqual(await dialogButtons(session), ['Later', 'Install'])
    assert.match(await session.execute('return document.querySelector("[role=alertdialog]").textContent'), /Halvoren will close briefly to install the update, then open again\./)
    await press(session, 'Later')
    await session.waitFor(async () => (await dialogTitle(session)) === null, { what: 'the dialog to close' })

    await signIn(session, service)
    for (const theme of ['light', 'dark']) {
      await reloadIn(session, theme)
      await offered(session)
      await session.waitFor(async () => (await session.execute('return document.querySelectorAll("[data-testid=desktop-rail]").length')) === 1, { what: 'the home under the dialog' })
      writeFileSync(resolve(artifacts, `update-dialog-${theme}.png`), await session.screenshot())
    }
    await press(session, 'Later')
    await session.waitFor(async () => (await dialogTitle(session)) === null, { what: 'the dialog to close' })

    // Same signature, one byte changed: the download is refused before anything is installed.
    const tampered = Buffer.from(release.pkg)
    tampered[1000] ^= 0xff
    release.served = tampered
    await session.execute('location.reload()')
    await offered(session)
    await press(session, 'Install')
    await session.waitFor(async () => (await session.execute('return document.querySelector("[data-testid=snackbar]")?.textContent ?? ""')).includes("The update couldn't be installed"),
      { what: 'the install failure toast', timeout: 30_000 })
    await session.waitFor(async () => (await dialogTitle(session)) === null, { what: 'the dialog to close after the failure' })
    assert.equal(existsSync(manager.args), false, 'the package manager never ran')

    release.served = release.pkg
    await session.execute('location.reload()')
    await offered(session)
    const before = ownPrograms()
    await press(session, 'Install')
    await session.waitFor(async () => /Downloading update… \d+%/.test(await session.execute('return document.querySelector("[role=alertdialog]")?.textContent ?? ""')),
      { what: 'the download progress', timeout: 20_000 })
    writeFileSync(resolve(artifacts, 'update-dialog-downloading-dark.png'), await session.screenshot())
    await waitFor(() => existsSync(manager.args), 'the package manager', 30_000)
    const args = readFileSync(manager.args, 'utf8').trim().split('\n')
    assert.deepEqual(args.slice(0, 4), ['rpm', '-U', '--nosignature', args[3]])
    assert.match(args[3], /\.rpm$/)
    assert.ok(readFileSync(manager.pkg).equals(release.pkg), 'the verified package reached the installer whole')
    // The program restarts: a new process of it comes up after the old one ended.
    await restartedSince(before)
  } finally {
    await program.stop()
    program.home.remove()
  }
})

test('deb installation: Install falls back to the download-and-install, which runs dpkg', { timeout: 180_000 }, async () => {
  const manager = fakePackageManager('deb')
  const program = await startInstallation('deb', manager)
  try {
    release.served = release.pkg
    await offered(program.session)
    const before = ownPrograms()
    await press(program.session, 'Install')
    await waitFor(() => existsSync(manager.args), 'the package manager', 30_000)
    const args = readFileSync(manager.args, 'utf8').trim().split('\n')
    assert.deepEqual(args.slice(0, 2), ['dpkg', '-i'])
    assert.match(args[2], /\.deb$/)
    assert.ok(readFileSync(manager.pkg).equals(release.pkg))
    // Stopping before the restart would leave the new instance running past the test.
    await restartedSince(before)
  } finally {
    await program.stop()
    program.home.remove()
  }
  assert.ok(requests.some((url) => url.startsWith('/desktop/latest')), 'the manifest came from the release host')
})

// A new process of the program comes up after the ones running `before`.
const restartedSince = (before) => waitFor(() => ownPrograms().some((pid) => !before.includes(pid)), 'the restarted program', 30_000)

async function waitFor(check, what, timeout) {
  const end = Date.now() + timeout
  while (!check()) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`)
    await new Promise((r) => setTimeout(r, 200))
  }
}
