import { mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createDesktopDriver } from './desktopDriver'
import type { SqliteConnection } from './sqliteDriver'
import { SqliteTestBridge } from './testing/sqliteTestBridge'

let bridge: SqliteTestBridge
let conn: SqliteConnection

const steps = [{ toVersion: 1, statements: ['CREATE TABLE t (a TEXT PRIMARY KEY)'] }]

beforeEach(async () => {
  bridge = new SqliteTestBridge(mkdtempSync(join(tmpdir(), 'halvoren-driver-')))
  conn = await createDesktopDriver(bridge.invoke, bridge.files).open({ database: 'halvoren_cache', version: 1, upgrades: steps })
})

afterEach(() => {
  bridge.closeAll()
  rmSync(bridge.directory, { recursive: true, force: true })
})

describe('desktop driver', () => {
  it('opens the file in WAL mode with the schema applied', async () => {
    expect(bridge.calls[0]).toEqual({ cmd: 'plugin:sql|load', args: { db: 'sqlite:halvoren_cache.db' }, raw: false })
    const { values } = await conn.query('PRAGMA journal_mode')
    expect(values).toEqual([{ journal_mode: 'wal' }])
    expect((await conn.query('PRAGMA user_version')).values).toEqual([{ user_version: 1 }])
  })

  it('reads a BLOB as bytes and text as text', async () => {
    const { values } = await conn.query("SELECT x'00ff10' AS b, zeroblob(0) AS e, 'text' AS t")
    expect(values).toEqual([{ b: new Uint8Array([0, 255, 16]), e: new Uint8Array([]), t: 'text' }])
  })

  it('rolls a whole set back when one statement fails, and passes the first error on', async () => {
    const set = [
      { statement: 'INSERT INTO t (a) VALUES (?)', values: ['x'] },
      { statement: 'INSERT INTO t (a) VALUES (?)', values: ['x'] },
    ]
    await expect(conn.executeSet(set, true)).rejects.toMatch(/UNIQUE/)
    expect((await conn.query('SELECT a FROM t')).values).toEqual([])
    await conn.run('INSERT INTO t (a) VALUES (?)', ['y'], true)
    expect((await conn.query('SELECT a FROM t')).values).toEqual([{ a: 'y' }])
  })

  it('sends a large set in few calls and still rolls all of them back when the last fails', async () => {
    const rows = 999
    const insert = `INSERT INTO t (a) VALUES ${Array.from({ length: rows }, () => '(?)').join(', ')}`
    const set = Array.from({ length: 31 }, (_, i) => ({
      statement: insert,
      // The last statement repeats a key of the first one.
      values: Array.from({ length: rows }, (_, k) => (i === 30 && k === rows - 1 ? 'k-0-0' : `k-${i}-${k}`)),
    }))
    const before = bridge.calls.length
    await expect(conn.executeSet(set, true)).rejects.toMatch(/UNIQUE/)
    const sent = bridge.calls.slice(before).map((c) => String(c.args.query))
    expect(sent.map((q) => q.split(insert).length - 1)).toEqual([30, 1, 0])
    // The large calls go as raw bodies, the small one as a message.
    expect(bridge.calls.slice(before).map((c) => c.raw)).toEqual([true, true, false])
    expect(sent[0].startsWith('BEGIN IMMEDIATE')).toBe(true)
    expect(sent[2]).toBe('ROLLBACK')
    expect((await conn.query('SELECT count(*) AS n FROM t')).values).toEqual([{ n: 0 }])
  })

  it('stops a cancelled set between statements and rolls it back', async () => {
    const abort = new AbortController()
    const release = bridge.holdNext((q) => q === 'INSERT INTO t (a) VALUES (?)')
    const set = [
      { statement: 'INSERT INTO t (a) VALUES (?)', values: ['1'] },
      { statement: 'INSERT INTO t (a) VALUES (?)', values: ['2'] },
    ]
    const running = conn.executeSet(set, true, { signal: abort.signal })
    abort.abort()
    release()
    await expect(running).rejects.toThrow(/cancelled/)
    expect((await conn.query('SELECT a FROM t')).values).toEqual([])
  })

  it('drops every table, whatever its name, and resets the version', async () => {
    await conn.execute(['CREATE TABLE "odd ""name""" (x)', 'CREATE TABLE other (y)'])
    await conn.delete()
    expect((await conn.query("SELECT name FROM sqlite_master WHERE type = 'table'")).values).toEqual([])
    expect((await conn.query('PRAGMA user_version')).values).toEqual([{ user_version: 0 }])
  })

  it('logs the permission hint once per run when opening fails', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    const driver = createDesktopDriver(async () => Promise.reject('Command plugin:sql|load not allowed by ACL'), bridge.files)
    const open = () => driver.open({ database: 'halvoren_cache', version: 1, upgrades: steps })
    await expect(open()).rejects.toMatch(/not allowed/)
    await expect(open()).rejects.toMatch(/not allowed/)
    const hints = warn.mock.calls.filter((args) => String(args[0]).startsWith('[sqlite] could not open the desktop cache.'))
    expect(hints).toHaveLength(1)
    warn.mockRestore()
  })
})
