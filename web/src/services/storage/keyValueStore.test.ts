import { afterEach, describe, expect, it, vi } from 'vitest'
import { clearPrefs, getPref, parseStoredList, parseStoredRecord, removePref, setPref } from './keyValueStore'

afterEach(async () => {
  vi.restoreAllMocks()
  await clearPrefs()
})

describe('keyValueStore', () => {
  it('rejects a refused local-storage write but serves the value for the rest of the run', async () => {
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('QuotaExceededError')
    })
    await expect(setPref('k', 'v')).rejects.toThrow('QuotaExceededError')
    expect(await getPref('k')).toBe('v')
    expect(localStorage.getItem('k')).toBeNull()
  })

  it('reads values written by an earlier run and removes from both copies', async () => {
    localStorage.setItem('old', 'x')
    expect(await getPref('old')).toBe('x')
    await setPref('old', 'y')
    await removePref('old')
    expect([await getPref('old'), localStorage.getItem('old')]).toEqual([null, null])
  })

  it('clears every key of the page', async () => {
    localStorage.setItem('foreign', '1')
    await setPref('mine', '2')
    await clearPrefs()
    expect([await getPref('foreign'), await getPref('mine'), localStorage.length]).toEqual([null, null, 0])
  })

  it.each([
    [null, [], {}],
    ['not json', [], {}],
    ['[1,2]', [1, 2], {}],
    ['{"a":1}', [], { a: 1 }],
    ['"text"', [], {}],
  ])('parses stored %s as list %j and record %j', (text, list, record) => {
    expect(parseStoredList(text)).toEqual(list)
    expect(parseStoredRecord(text)).toEqual(record)
  })
})
