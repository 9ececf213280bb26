import { mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { SqliteTestBridge } from '@/services/cache/testing/sqliteTestBridge'

// The outbox of the desktop program over a real SQLite file behind the test bridge.

type Outbox = typeof import('./outbox')
let directory: string
let bridges: SqliteTestBridge[] = []

const frame = (n: number) => ({ type: 'send_message', payload: { channel_id: 'c', content: `m${n}`, temp_id: `tmp-${n}` } })
const item = (n: number) => ({ id: `${n}-old`, payload: frame(n), createdAt: n })
const contents = (items: Array<{ payload: Record<string, unknown> }>) => items.map((i) => (i.payload.payload as { content: string }).content)

/** A fresh run of the program: new modules, the same files on disk, and local storage as it was. */
async function launch(): Promise<{ outbox: Outbox; bridge: SqliteTestBridge }> {
  vi.resetModules()
  const bridge = new SqliteTestBridge(directory)
  bridges.push(bridge)
  const [{ createDesktopDriver }, store] = await Promise.all([import('@/services/cache/desktopDriver'), import('./outboxStore')])
  store.useOutboxStore(() => store.openSqlOutboxStore(createDesktopDriver(bridge.invoke, bridge.files)))
  return { outbox: await import('./outbox'), bridge }
}

/** What is on disk now, read by a connection of its own. */
function onDisk(bridge: SqliteTestBridge, team = 't1'): string[] {
  const db = bridge.inspect('halvoren_outbox.db')
  try {
    const row = db.prepare('SELECT value FROM queues WHERE key = ?').get(`halvoren_queue_v3:${team}`) as { value: string } | undefined
    return row ? contents(JSON.parse(row.value)) : []
  } finally {
    db.close()
  }
}

beforeEach(() => {
  directory = mkdtempSync(join(tmpdir(), 'halvoren-outbox-'))
  localStorage.clear()
})

afterEach(() => {
  for (const bridge of bridges) bridge.closeAll()
  bridges = []
  rmSync(directory, { recursive: true, force: true })
  vi.restoreAllMocks()
})

describe('a kept message is on disk, not in local storage', () => {
  it('its write leaves before the enqueue returns, and is on disk once answered', async () => {
    const { outbox, bridge } = await launch()
    await outbox.listOutbox('t1')
    const before = bridge.calls.length
    const kept = outbox.enqueueOutbox('t1', frame(1))
    expect(bridge.calls.slice(before).map((c) => String(c.args.query))).toEqual([expect.stringMatching(/^INSERT INTO queues/)])
    await kept
    expect(onDisk(bridge)).toEqual(['m1'])
    expect(localStorage.getItem('halvoren_queue_v3:t1')).toBeNull()
  })

  it('a relaunch reads what the last run kept, in order, less what the service answered', async () => {
    const first = await launch()
    for (const n of [1, 2, 3]) await first.outbox.enqueueOutbox('t1', frame(n))
    await first.outbox.confirmInOutbox('t1', 'tmp-2')
    const second = await launch()
    expect(contents(await second.outbox.listOutbox('t1'))).toEqual(['m1', 'm3'])
  })

  it('changes made in one tick reach the disk in the order made', async () => {
    const { outbox, bridge } = await launch()
    await Promise.all([
      outbox.enqueueOutbox('t1', frame(1)),
      outbox.enqueueOutbox('t1', frame(2)),
      outbox.confirmInOutbox('t1', 'tmp-1'),
      outbox.enqueueOutbox('t1', frame(3)),
    ])
    expect(onDisk(bridge)).toEqual(['m2', 'm3'])
  })
})

describe('moving what an older build kept in local storage', () => {
  it.each([
    { name: 'nothing there', old: null, expected: ['m3'] },
    { name: 'two older items', old: JSON.stringify([item(1), item(2)]), expected: ['m1', 'm2', 'm3'] },
    { name: 'an item also on disk', old: JSON.stringify([item(1), item(3)]), expected: ['m1', 'm3'] },
    { name: 'unreadable text', old: '{oops', expected: ['m3'] },
  ])('$name: in front of the items on disk, and the old key goes', async ({ old, expected }) => {
    const first = await launch()
    await first.outbox.saveOutbox('t1', [item(3)])
    if (old !== null) localStorage.setItem('halvoren_queue_v3:t1', old)
    const { outbox, bridge } = await launch()
    expect(contents(await outbox.listOutbox('t1'))).toEqual(expected)
    expect(onDisk(bridge)).toEqual(expected)
    expect(localStorage.getItem('halvoren_queue_v3:t1')).toBeNull()
  })

  it('the old key stays when the moved list cannot be written', async () => {
    const { outbox, bridge } = await launch()
    localStorage.setItem('halvoren_queue_v3:t1', JSON.stringify([item(1)]))
    vi.spyOn(console, 'error').mockImplementation(() => undefined)
    bridge.failWhen((query) => query.startsWith('INSERT INTO queues'))
    await expect(outbox.listOutbox('t1')).rejects.toThrow()
    expect(localStorage.getItem('halvoren_queue_v3:t1')).not.toBeNull()
    bridge.clearFailures()
    expect(contents(await outbox.listOutbox('t1'))).toEqual(['m1'])
  })

  it('the outbox once shared by all teams goes in front of the team\'s own', async () => {
    const { outbox, bridge } = await launch()
    await outbox.enqueueOutbox('t1', frame(2))
    localStorage.setItem('halvoren_queue_v3', JSON.stringify([item(1)]))
    await outbox.migrateLegacyOutbox('t1')
    expect(onDisk(bridge)).toEqual(['m1', 'm2'])
    expect(localStorage.getItem('halvoren_queue_v3')).toBeNull()
  })
})

describe('failures', () => {
  it('a list that cannot be read is never overwritten', async () => {
    const first = await launch()
    await first.outbox.enqueueOutbox('t1', frame(1))
    const { outbox, bridge } = await launch()
    vi.spyOn(console, 'error').mockImplementation(() => undefined)
    bridge.failWhen((query) => query.startsWith('SELECT value FROM queues'))
    await expect(outbox.enqueueOutbox('t1', frame(2))).rejects.toThrow('could not be read')
    expect(onDisk(bridge)).toEqual(['m1'])
    bridge.clearFailures()
    await outbox.enqueueOutbox('t1', frame(2))
    expect(onDisk(bridge)).toEqual(['m1', 'm2'])
  })

  it('a failed write keeps the item for this run and the next write stores it', async () => {
    const { outbox, bridge } = await launch()
    await outbox.listOutbox('t1')
    bridge.failWhen((query) => query.startsWith('INSERT INTO queues'))
    await expect(outbox.enqueueOutbox('t1', frame(1))).rejects.toBeTruthy()
    bridge.clearFailures()
    await outbox.enqueueOutbox('t1', frame(2))
    expect(onDisk(bridge)).toEqual(['m1', 'm2'])
  })
})

it('sign-out removes the lists of every team', async () => {
  const { outbox, bridge } = await launch()
  await outbox.enqueueOutbox('t1', frame(1))
  await outbox.enqueueOutbox('t2', frame(2))
  await outbox.clearAllOutboxes()
  expect([onDisk(bridge, 't1'), onDisk(bridge, 't2'), await outbox.listOutbox('t1')]).toEqual([[], [], []])
})
