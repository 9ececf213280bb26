import { describe, expect, it } from 'vitest'
import { rowMeasureBatch, type RowMeasureBatch } from './rowMeasureBatch'

// Rows whose height reads are logged with the measurements, in the order they happen. The
// virtualiser asks the batch for each height it measures, unless it is scrolling (`asks` false).
function fixture({ measured = [] as string[], asks = true } = {}) {
  const log: string[] = []
  const row = (id: string, height = 40) => {
    const el = document.createElement('div')
    el.id = id
    Object.defineProperty(el, 'offsetHeight', { get: () => (log.push(`read ${id}`), height) })
    document.body.appendChild(el)
    return el
  }
  const batch: RowMeasureBatch = rowMeasureBatch(
    (el) => log.push(`measure ${el?.id ?? 'null'}${el && asks ? ` ${batch.heightOf(el) ?? 'none'}` : ''}`),
    (el) => measured.includes(el.id),
  )
  return { log, row, batch }
}

describe('rowMeasureBatch', () => {
  it('reads every new row of a render at the first height asked, after the render', async () => {
    const { log, row, batch } = fixture()
    for (const el of [row('a', 30), row('b', 50), row('c', 70)]) batch.measure(el)
    expect(log).toEqual([])
    await Promise.resolve()
    expect(log).toEqual(['read a', 'read b', 'read c', 'measure a 30', 'measure b 50', 'measure c 70'])
  })

  it('reads nothing while the virtualiser measures nothing', async () => {
    const { log, row, batch } = fixture({ asks: false })
    batch.measure(row('a'))
    batch.measure(row('b'))
    await Promise.resolve()
    expect(log).toEqual(['measure a', 'measure b'])
  })

  it.each([
    { name: 'a row that left (null)', el: null, want: ['measure null'] },
    { name: 'a row measured before, with no height of a batch', el: 'kept', want: ['measure kept none'] },
  ])('hands over $name at once', ({ el, want }) => {
    const { log, row, batch } = fixture({ measured: ['kept'] })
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
    expect(log).toEqual(['read stays', 'measure stays 40'])
  })

  it('reads each batch afresh and forgets it after', async () => {
    const { log, row, batch } = fixture()
    const a = row('a')
    batch.measure(a)
    await Promise.resolve()
    batch.measure(row('b'))
    await Promise.resolve()
    expect(log).toEqual(['read a', 'measure a 40', 'read b', 'measure b 40'])
    expect(batch.heightOf(a)).toBeUndefined()
  })
})
