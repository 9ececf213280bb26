// @vitest-environment node
// The resumable engine against the local service's object storage, with failures on cue and a clock
// that does not really wait.
import { createHash } from 'node:crypto'
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest'
import { NodeXhr, xhrStats } from './testing/nodeXhr'
import { startStorageService, type StorageService } from './testing/storageService'

const CHUNK = 65536
type Uploader = typeof import('./uploader')
type Engine = typeof import('./uploadParts')

let service: StorageService
let uploader: Uploader
let engine: Engine

beforeAll(async () => {
  service = await startStorageService(CHUNK)
  vi.stubEnv('VITE_API_URL', service.base)
  vi.stubGlobal('XMLHttpRequest', NodeXhr)
  const kept = new Map<string, string>()
  vi.stubGlobal('localStorage', {
    getItem: (k: string) => kept.get(k) ?? null,
    setItem: (k: string, v: string) => void kept.set(k, v),
    removeItem: (k: string) => void kept.delete(k),
  })
  vi.resetModules()
  const { setPref } = await import('@/services/storage/keyValueStore')
  await setPref('token', service.token)
  uploader = await import('./uploader')
  engine = await import('./uploadParts')
}, 60000)

afterAll(async () => {
  vi.unstubAllEnvs()
  vi.unstubAllGlobals()
  await service?.stop()
})

beforeEach(() => {
  xhrStats.maxInFlight = 0
  xhrStats.sent.length = 0
})

/** Virtual time: every wait is recorded and passes at once. */
function virtualTransport() {
  let now = 0
  const waits: number[] = []
  let urlRequests = 0
  const transport = {
    ...engine.realTransport,
    now: () => now,
    sleep: async (ms: number, signal: AbortSignal) => {
      if (signal.aborted) return
      waits.push(ms)
      now += ms
    },
    partUrls: (team: string, session: string, indexes: number[]) => {
      urlRequests++
      return engine.realTransport.partUrls(team, session, indexes)
    },
  }
  return { transport, waits, urlRequests: () => urlRequests }
}

function fileOf(size: number): Blob {
  const bytes = new Uint8Array(size)
  for (let i = 0; i < size; i++) bytes[i] = (i * 7 + (i >> 9)) & 0xff
  return new Blob([bytes])
}

const partPath = (session: string, index: number) => `/object-parts/${session}/${index}`
const partPuts = () => xhrStats.sent.filter((s) => s.method === 'PUT')

const digest = (bytes: Uint8Array) => createHash('sha256').update(bytes).digest('hex')

async function storedBytes(url: string): Promise<Uint8Array> {
  return new Uint8Array(await (await fetch(url)).arrayBuffer())
}

async function finishAndCompare(session: string, file: Blob) {
  const status = await uploader.getUploadSession(service.team, session)
  await engine.uploadParts(service.team, session, file, { chunkSize: CHUNK, totalChunks: Math.ceil(file.size / CHUNK), skip: status.received_chunks })
  const done = await uploader.completeUploadSession(service.team, session)
  expect(done.size).toBe(file.size)
  // Digests: comparing the arrays element by element takes seconds.
  expect(digest(await storedBytes(done.url))).toBe(digest(new Uint8Array(await file.arrayBuffer())))
}

interface Row {
  name: string
  /** Parts stored before the engine runs (a send that was cut off). */
  stored?: number[]
  faults?: Record<number, string[]>
  abortAfterPuts?: number
  error?: string | RegExp
  waits?: number[]
  check?: (seen: { progress: number[]; puts: number; urlRequests: number; waits: number[] }) => void
}

const SIZE = 10 * CHUNK - 1000
const drops = (n: number) => Array(n).fill('drop')

const rows: Row[] = [
  {
    name: 'resumes from the parts the service holds: only the rest are sent, progress starts at 30',
    stored: [0, 1, 2],
    check: ({ progress, puts }) => {
      expect(progress[0]).toBe(30)
      expect(puts).toBe(7)
      expect(progress.at(-1)).toBe(100)
    },
  },
  {
    name: 'a part refused 403, 403, then taken: fresh URLs each time, one counted failure',
    faults: { 4: ['403', '403'] },
    waits: [1000],
    check: ({ urlRequests }) => expect(urlRequests).toBeGreaterThanOrEqual(3),
  },
  {
    name: 'a part failing 500 four times fails the upload and stops the others',
    faults: { 2: ['500', '500', '500', '500'] },
    error: 'Internal error',
    waits: [1000, 2000, 4000],
  },
  {
    name: 'an outage under ten minutes is waited out with doubling waits up to 30 s',
    faults: { 1: drops(8) },
    waits: [1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000],
  },
  {
    name: 'an outage longer than ten minutes fails with the network failure',
    faults: { 1: drops(40) },
    error: 'Network request failed',
    check: ({ waits }) => expect(waits.reduce((a, b) => a + b, 0)).toBeGreaterThan(600000),
  },
  {
    name: 'a failure with a status restarts the ten minutes',
    faults: { 3: [...drops(20), '500', ...drops(20)] },
    check: ({ waits }) => expect(waits.reduce((a, b) => a + b, 0)).toBeGreaterThan(600000),
  },
  {
    name: 'an abort fails with "Upload cancelled"',
    abortAfterPuts: 3,
    error: 'Upload cancelled',
  },
]

describe('uploadParts against the service', () => {
  it.each(rows)('$name', async (row) => {
    const file = fileOf(SIZE)
    const session = await uploader.createUploadSession(service.team, 'clip.bin', 'application/octet-stream', SIZE)
    expect(session.total_chunks).toBe(10)
    if (row.stored) {
      const urls = await uploader.requestPartUrls(service.team, session.session_id, row.stored)
      for (const i of row.stored) await fetch(urls[String(i)], { method: 'PUT', body: file.slice(i * CHUNK, (i + 1) * CHUNK) })
    }
    for (const [index, faults] of Object.entries(row.faults ?? {})) await service.fail(partPath(session.session_id, Number(index)), faults)
    const status = await uploader.getUploadSession(service.team, session.session_id)
    expect(status.received_chunks).toEqual(row.stored ?? [])

    const { transport, waits, urlRequests } = virtualTransport()
    const progress: number[] = []
    const controller = new AbortController()
    const putsBefore = partPuts().length
    const run = engine.uploadParts(service.team, session.session_id, file, {
      chunkSize: session.chunk_size,
      totalChunks: session.total_chunks,
      skip: status.received_chunks,
      signal: controller.signal,
      onProgress: (p) => {
        progress.push(p)
        const finished = partPuts().length - putsBefore - xhrStats.inFlight
        if (row.abortAfterPuts && finished >= row.abortAfterPuts) controller.abort()
      },
    }, transport)
    if (row.error) await expect(run).rejects.toThrow(row.error)
    else await run

    expect(xhrStats.maxInFlight).toBeLessThanOrEqual(4)
    expect(xhrStats.inFlight).toBe(0)
    for (const put of partPuts()) expect(put.headers).toEqual({})
    if (row.waits) expect(waits).toEqual(row.waits)
    row.check?.({ progress, puts: partPuts().length - putsBefore, urlRequests: urlRequests(), waits })
    // Whatever happened, what the service kept resumes into exactly the original bytes.
    await service.clearFaults()
    await finishAndCompare(session.session_id, file)
  }, 60000)

  it('fails at once with "Upload cancelled" when the signal was already aborted', async () => {
    const controller = new AbortController()
    controller.abort()
    await expect(engine.uploadParts(service.team, 'any', fileOf(10), { chunkSize: CHUNK, totalChunks: 1, signal: controller.signal })).rejects.toThrow('Upload cancelled')
    expect(partPuts()).toHaveLength(0)
  })
})

describe('whole-file uploads', () => {
  it('sends the multipart form with the bearer token and reports 100 at the end', async () => {
    const seen: number[] = []
    const answer = await uploader.uploadFile(service.team, new Blob(['hello']), 'hello.txt', 'text/plain', (p) => seen.push(p))
    expect(answer).toMatchObject({ name: 'hello.txt', size: 5, mime_type: 'text/plain' })
    expect(xhrStats.sent.at(-1)!.headers.Authorization).toBe(`Bearer ${service.token}`)
    expect(seen.at(-1)).toBe(100)
    expect(await (await fetch(answer.url)).text()).toBe('hello')
  })

  it('a status failure carries the status and the service text, and still ends progress at 100', async () => {
    const seen: number[] = []
    const failure = uploader.uploadFile(service.team, new Blob([]), 'empty.txt', 'text/plain', (p) => seen.push(p))
    await expect(failure).rejects.toMatchObject({ name: 'UploadHttpError', status: 400 })
    await expect(failure).rejects.toThrow(/empty/)
    expect(seen.at(-1)).toBe(100)
  })
})

describe('the chat store engine', () => {
  const key = 'temp-1'
  const send = (engine: ReturnType<Engines['createChatUploadEngine']>, file: Blob, signal = new AbortController().signal, onProgress: (percent: number) => void = () => undefined) =>
    engine.upload(file, 'big.bin', 'application/octet-stream', { key, signal, chunkSize: CHUNK, onProgress })

  it('a large file goes through a session; a lost connection keeps the session and the retry resumes it', async () => {
    const { createChatUploadEngine } = await import('./chatUploadEngine')
    const { transport } = virtualTransport()
    // The parts wait until the failures are queued: the session's id is known only once it exists.
    let open!: () => void
    const gate = new Promise<void>((resolve) => (open = resolve))
    const engine = createChatUploadEngine(() => service.team, { ...transport, partUrls: (...args) => gate.then(() => transport.partUrls(...args)) })
    const file = fileOf(4 * CHUNK + 10)
    const failing = send(engine, file)
    await vi.waitFor(() => expect(engine.remembered(key)).toBeDefined())
    const session = engine.remembered(key)!
    // Part 2 is unreachable for longer than the ten minutes the engine waits.
    await service.fail(partPath(session, 2), drops(40))
    open()
    await expect(failing).rejects.toThrow('Network request failed')
    expect(engine.remembered(key)).toBe(session)
    await service.clearFaults()
    const held = (await uploader.getUploadSession(service.team, session)).received_chunks
    const putsBefore = partPuts().length
    const done = await send(engine, file)
    expect(partPuts().length - putsBefore).toBe(5 - held.length)
    expect(engine.remembered(key)).toBeUndefined()
    expect(digest(await storedBytes(done.url))).toBe(digest(new Uint8Array(await file.arrayBuffer())))
  })

  it('a cancel deletes the session on the service and forgets it', async () => {
    const { createChatUploadEngine } = await import('./chatUploadEngine')
    const engine = createChatUploadEngine(() => service.team, virtualTransport().transport)
    const controller = new AbortController()
    const sending = send(engine, fileOf(4 * CHUNK), controller.signal, () => controller.abort())
    await expect(sending).rejects.toThrow('Upload cancelled')
    const sessionPut = partPuts().at(-1)
    const id = sessionPut ? /object-parts\/([^/]+)\//.exec(sessionPut.url)?.[1] : undefined
    expect(engine.remembered(key)).toBeUndefined()
    if (id) expect((await uploader.getUploadSession(service.team, id)).status).toBe('aborted')
  })

  it('a small file is one request', async () => {
    const { createChatUploadEngine } = await import('./chatUploadEngine')
    const engine = createChatUploadEngine(() => service.team)
    const done = await send(engine, new Blob(['small']))
    expect(done).toMatchObject({ size: 5, name: 'big.bin' })
    expect(xhrStats.sent.at(-1)!.url).toContain('/upload/file')
  })
})

type Engines = typeof import('./chatUploadEngine')
