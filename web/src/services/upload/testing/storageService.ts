// Test-only: starts the local chat service in a child process for tests that need real storage.
import { spawn, type ChildProcess } from 'node:child_process'
import { rmSync } from 'node:fs'
import { fileURLToPath } from 'node:url'

const main = fileURLToPath(new URL('./storageServiceMain.mjs', import.meta.url))
const tsx = fileURLToPath(new URL('../../../../../service/node_modules/.bin/tsx', import.meta.url))

export interface StorageService {
  base: string
  team: string
  token: string
  /** Queues failures for the next requests of a storage path. */
  fail(path: string, faults: string[]): Promise<void>
  clearFaults(): Promise<void>
  stop(): Promise<void>
}

export async function startStorageService(chunkSize: number): Promise<StorageService> {
  const child: ChildProcess = spawn(tsx, [main], { env: { ...process.env, CHUNK_SIZE: String(chunkSize) }, stdio: ['ignore', 'pipe', 'inherit'] })
  const line = await new Promise<string>((resolve, reject) => {
    let out = ''
    child.stdout!.on('data', (d) => {
      out += d
      const end = out.indexOf('\n')
      if (end >= 0) resolve(out.slice(0, end))
    })
    child.once('exit', (code) => reject(new Error(`the service ended (${code}) before it started`)))
  })
  const { base, team, token, dataDir } = JSON.parse(line)
  return {
    base,
    team,
    token,
    async fail(path, faults) {
      const answer = await fetch(`${base}/test/storage-faults`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ path, faults }),
      })
      if (!answer.ok) throw new Error(`queueing faults failed: ${answer.status}`)
    },
    async clearFaults() {
      await fetch(`${base}/test/storage-faults`, { method: 'DELETE' })
    },
    async stop() {
      child.kill('SIGTERM')
      await new Promise((resolve) => (child.exitCode !== null ? resolve(null) : child.once('exit', resolve)))
      rmSync(dataDir, { recursive: true, force: true })
    },
  }
}
