// The installable packages (scripts/package.sh test, run by the test command): what each holds and
// declares, its desktop entry and metainfo as the desktop's own validators see them, and its
// program reporting the installation kind it was stamped with.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs'
import { createServer } from 'node:net'
import { tmpdir } from 'node:os'
import { join, resolve } from 'node:path'
import { appId, startProgram } from '../lib/program.mjs'
import { createUpdateKey } from '../lib/updateKey.mjs'

const root = resolve(import.meta.dirname, '../..')
const packages = resolve(process.env.HALVOREN_TEST_PACKAGES ?? join(root, 'build/packages/test'))
const version = readFileSync(join(root, 'native/CMakeLists.txt'), 'utf8').match(/project\(halvoren VERSION (\S+)/)[1]
const sh = (cmd, ...args) => execFileSync(cmd, args, { encoding: 'utf8' })
const has = (cmd) => {
  try {
    sh('which', cmd)
    return true
  } catch {
    return false
  }
}

const installed = [
  '/usr/bin/halvoren',
  '/usr/lib/halvoren/web-extensions/libhalvoren-bridge-extension.so',
  `/usr/share/applications/${appId}.desktop`,
  ...[32, 48, 64, 128, 256].map((size) => `/usr/share/icons/hicolor/${size}x${size}/apps/${appId}.png`),
  `/usr/share/metainfo/${appId}.metainfo.xml`,
].sort()

const kinds = {
  deb: {
    file: `halvoren-desktop_${version}_${sh('dpkg', '--print-architecture').trim()}.deb`,
    // Regular files only: the folders are the system's too.
    files: (pkg) =>
      sh('dpkg-deb', '-c', pkg).split('\n').filter((l) => l.startsWith('-')).map((l) => l.split(/\s+/).pop().slice(1)),
    control: (pkg) => ({
      name: sh('dpkg-deb', '-f', pkg, 'Package').trim(),
      version: sh('dpkg-deb', '-f', pkg, 'Version').trim(),
      arch: sh('dpkg-deb', '-f', pkg, 'Architecture').trim(),
      needs: sh('dpkg-deb', '-f', pkg, 'Depends'),
      recommends: sh('dpkg-deb', '-f', pkg, 'Recommends').trim(),
    }),
    arch: sh('dpkg', '--print-architecture').trim(),
    needsWebKit: /(^|, )libwebkit2gtk-4\.1-0\b/,
    fonts: [/(^|, )fonts-noto-color-emoji(,|$)/, /(^|, )fonts-noto-cjk(,|$)/],
    extract: (pkg, dir) => sh('dpkg-deb', '-x', pkg, dir),
  },
  rpm: {
    file: `halvoren-desktop-${version}-1.${sh('uname', '-m').trim()}.rpm`,
    files: (pkg) =>
      sh('rpm', '-qp', '--qf', '[%{FILEMODES:perms} %{FILENAMES}\\n]', pkg)
        .split('\n').filter((l) => l.startsWith('-')).map((l) => l.split(' ')[1]),
    control: (pkg) => {
      const [name, v, arch] = sh('rpm', '-qp', '--qf', '%{NAME} %{VERSION} %{ARCH}', pkg).split(' ')
      return { name, version: v, arch, needs: sh('rpm', '-qpR', pkg), recommends: sh('rpm', '-qp', '--recommends', pkg).trim() }
    },
    arch: sh('uname', '-m').trim(),
    needsWebKit: /^libwebkit2gtk-4\.1\.so\.0\(\)\(64bit\)$/m,
    fonts: [/^\(google-noto-color-emoji-fonts or .*\)$/m, /^\(google-noto-sans-cjk-fonts or .*\)$/m],
    extract: (pkg, dir) => execFileSync('sh', ['-c', 'rpm2cpio "$1" | cpio -idm --quiet -D "$2"', 'sh', pkg, dir]),
  },
}

const unpacked = {}
before(() => {
  for (const [kind, k] of Object.entries(kinds)) {
    const pkg = join(packages, k.file)
    assert.ok(existsSync(pkg), `${pkg} is missing: run scripts/package.sh test`)
    unpacked[kind] = mkdtempSync(join(tmpdir(), `halvoren-${kind}-`))
    k.extract(pkg, unpacked[kind])
  }
})
after(() => Object.values(unpacked).forEach((dir) => rmSync(dir, { recursive: true, force: true })))

for (const [kind, k] of Object.entries(kinds)) {
  test(`the ${kind} package holds the program, its desktop entry, icons and metainfo, and says what it needs`, () => {
    const pkg = join(packages, k.file)
    assert.deepEqual(k.files(pkg).sort(), installed)
    const control = k.control(pkg)
    assert.deepEqual({ ...control, needs: undefined, recommends: undefined }, { name: 'halvoren-desktop', version, arch: k.arch, needs: undefined, recommends: undefined })
    assert.match(control.needs, k.needsWebKit)
    // Emoji and Chinese text need fonts the program recommends but runs without.
    for (const font of k.fonts) assert.match(control.recommends, font)
    assert.doesNotMatch(control.needs, /noto/)
  })

  test(`the ${kind} package's desktop entry and metainfo pass the desktop's validators`, () => {
    const entry = join(unpacked[kind], `usr/share/applications/${appId}.desktop`)
    sh('desktop-file-validate', entry)
    const fields = Object.fromEntries(readFileSync(entry, 'utf8').split('\n').filter((l) => l.includes('=')).map((l) => l.split(/=(.*)/s).slice(0, 2)))
    assert.equal(fields.Exec, 'halvoren')
    assert.equal(fields.Icon, appId)
    const metainfo = join(unpacked[kind], `usr/share/metainfo/${appId}.metainfo.xml`)
    const text = readFileSync(metainfo, 'utf8')
    assert.match(text, new RegExp(`<id>${appId.replaceAll('.', '\\.')}</id>`))
    assert.match(text, new RegExp(`<launchable type="desktop-id">${appId.replaceAll('.', '\\.')}\\.desktop</launchable>`))
    assert.match(text, new RegExp(`<release version="${version.replaceAll('.', '\\.')}"`))
    if (has('appstreamcli')) sh('appstreamcli', 'validate', '--no-net', metainfo)
  })
}

// Calls a command from the page; a channel argument is made a real channel.
const invoke = `
  const [cmd, args, done] = arguments;
  const bridge = window.__HALVOREN_INTERNALS__;
  if (args && args.channel) {
    args[args.channel] = { __channel__: bridge.registerChannel(() => {}) };
    delete args.channel;
  }
  bridge.invoke(cmd, args).then((v) => done({ ok: v }), (e) => done({ failed: String(e) }));`

test("each package's program reports its own installation kind, and only the RPM one updates through rpm", async () => {
  // A release host that hangs up: enough to see whether the program goes to it.
  const server = createServer((socket) => socket.destroy())
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok))
  const host = `127.0.0.1:${server.address().port}`
  const key = createUpdateKey()
  try {
    for (const kind of Object.keys(kinds)) {
      const p = await startProgram({ program: join(unpacked[kind], 'usr/bin/halvoren'), env: key.env(host) })
      try {
        assert.deepEqual(await p.session.executeAsync(invoke, 'plugin:app|bundle_type', {}), { ok: kind }, kind)
        const update = await p.session.executeAsync(invoke, 'install_rpm_update', { channel: 'onProgress' })
        if (kind === 'rpm') assert.match(update.failed ?? '', new RegExp(`https://${host}/desktop/latest`), kind)
        else assert.deepEqual(update, { ok: false }, kind)
      } finally {
        await p.stop()
        p.home.remove()
      }
    }
  } finally {
    server.close()
    key.remove()
  }
})
