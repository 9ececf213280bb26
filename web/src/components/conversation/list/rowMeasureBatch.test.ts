import { describe, expect, it } from 'vitest'
import { rowMeasureBatch } from './rowMeasureBatch'

// Rows whose height reads are logged with the measurements, in the order they happen.
function fixture(measured: string[] = []) {
  const log: string[] = []
  const row = (id: string, height = 40) => {
    const el = document.createElement('div')
    el.id = id
    Object.defineProperty(el, 'offsetHeight', { get: () => (log.push(`read ${id}`), height) })
    document.body.appendChild(el)
    return el
  }
  const batch = rowMeasureBatch(
    (el) => log.push(`measure ${el?.id ?? 'null'}`),
    (el) => measured.includes(el.id),
  )
  return { log, row, batch }
}

describe('rowMeasureBatch', () => {
  it('reads every new row of a render before handing any over, after the render', async () => {
    const { log, row, batch } = fixture()
    const rows = [row('a', 30), row('b', 50), row('c', 70)]
    for (const el of rows) batch.measure(el)
    expect(log).toEqual([])
    await Promise.resolve()
    expect(log).toEqual(['read a', 'read b', 'read c', 'measure a', 'measure b', 'measure c'])
    expect(rows.map((el) => batch.takeHeight(el))).toEqual([30, 50, 70])
    expect(batch.takeHeight(rows[0])).toBeUndefined()
  })

  it.each([
    { name: 'a row that left (null)', el: null, want: ['measure null'] },
    { name: 'a row measured before', el: 'kept', want: ['measure kept'] },
  ])('hands over $name at once', ({ el, want }) => {
    const { log, row, batch } = fixture(['kept'])
    batch.measure(el === null ? null : row(el))
    expect(log).toEqual(want)
  })

  it('skips a row taken out of the page before its batch', async () => {
    const { log, row, batch } = fixture()
    const gone = row('gone')
    batch.measure(gone)
    batch.measure(row('stays'))
    gone.remove()
    await Promise.resolve()
    expect(log).toEqual(['read stays', 'measure stays'])
    expect(batch.takeHeight(gone)).toBeUndefined()
  })

  it('starts a new batch for the next render', async () => {
    const { log, row, batch } = fixture()
    batch.measure(row('a'))
    await Promise.resolve()
    batch.measure(row('b'))
    await Promise.resolve()
    expect(log).toEqual(['read a', 'measure a', 'read b', 'measure b'])
  })
})
