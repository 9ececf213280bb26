// Test-only: the local chat service on a free port with one signed-in user, failures on cue allowed.
// Run under the service's tsx; prints one line of JSON with the address, team and token.
import { mkdtempSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { startServer } from '../../../../../service/src/app/server.ts'
import { createTeam, sessionFor } from '../../../../../service/src/seed/fixtures.ts'

const dataDir = mkdtempSync(join(tmpdir(), 'halvoren-upload-svc-'))
const running = await startServer({
  port: 0,
  host: '127.0.0.1',
  dataDir,
  jwtSecret: Buffer.from('upload-tests-'.repeat(4)),
  chunkSize: Number(process.env.CHUNK_SIZE) || 65536,
  maxUploadBytes: 512 * 1024 * 1024,
  storageFaults: true,
})
const base = `http://127.0.0.1:${running.port}`
running.svc.settings.publicUrl = base
const team = createTeam(running.svc, 'Uploads', [{ phone: '+85519000001', nickname: 'Sender', role: 'owner' }])
const token = sessionFor(running.svc, team.users[0].userId).token
console.log(JSON.stringify({ base, team: team.teamId, token, dataDir }))
process.on('SIGTERM', () => running.close().then(() => process.exit(0)))
