// A minisign pair of keys of one test's own, and the test build's settings that make the program
// trust it and ask `host` for releases.
import { execFileSync } from 'node:child_process'
import { mkdtempSync, readFileSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'

export function createUpdateKey() {
  const dir = mkdtempSync(join(tmpdir(), 'halvoren-e2e-key-'))
  const publicKey = join(dir, 'key.pub')
  const secretKey = join(dir, 'key.sec')
  execFileSync('minisign', ['-G', '-W', '-p', publicKey, '-s', secretKey], { stdio: 'ignore' })
  return {
    secretKey,
    /** The program's environment for a release host at `host` ("127.0.0.1:PORT"). */
    env: (host) => ({
      HALVOREN_TEST_RELEASE_HOST: host,
      HALVOREN_TEST_UPDATE_PUBKEY: readFileSync(publicKey).toString('base64'),
    }),
    remove: () => rmSync(dir, { recursive: true, force: true }),
  }
}
