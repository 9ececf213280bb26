import { afterEach, describe, expect, it } from 'vitest'
import { ref } from 'vue'
import { placeToKeep, readingAnchor } from './readingAnchor'

// A scroller 400 px tall at the page's top with rows laid out from their content offsets: happy-dom
// has no layout, so each box is computed from the row's offset and the scroll top.
interface Row {
  id: string
  at: number
  height: number
}

function page(rows: Row[]) {
  let blank = 0
  const el = document.createElement('div')
  let scrollTop = 0
  Object.defineProperty(el, 'clientHeight', { get: () => 400 })
  Object.defineProperty(el, 'scrollTop', { get: () => scrollTop, set: (v: number) => (scrollTop = Math.max(0, v)) })
  el.getBoundingClientRect = () => ({ top: 0, bottom: 400, height: 400 }) as DOMRect
  const layout = new Map<string, Row>()
  Object.defineProperty(el, 'scrollHeight', { get: () => Math.max(400, ...[...layout.values()].map((r) => r.at + r.height)) + blank })
  // `held`: empty height below the newest row (the sizer held taller than its rows); `drawn`: the
  // rows a virtualiser puts in the page, when not all of them.
  function draw(list: Row[], held = 0, drawn?: (r: Row) => boolean) {
    blank = held
    el.replaceChildren()
    layout.clear()
    for (const r of list) {
      layout.set(r.id, r)
      if (drawn && !drawn(r)) continue
      const row = document.createElement('div')
      row.dataset.rowId = r.id
      row.getBoundingClientRect = () => {
        const now = layout.get(r.id)!
        return { top: now.at - scrollTop, bottom: now.at + now.height - scrollTop, height: now.height } as DOMRect
      }
      el.appendChild(row)
    }
  }
  draw(rows)
  document.body.appendChild(el)
  return { el, draw, top: (id: string) => layout.get(id)!.at - scrollTop }
}

afterEach(() => document.body.replaceChildren())

const rows = (heights: number[], from = 0): Row[] => {
  let at = from
  return heights.map((height, i) => {
    const row = { id: `r${i}`, at, height }
    at += height
    return row
  })
}

describe('readingAnchor', () => {
  it.each([
    { name: 'rows above measured taller', scrollTop: 250, grow: 40, expected: { id: 'r3', top: 50, scrollTop: 290 } },
    { name: 'rows above measured shorter', scrollTop: 250, grow: -30, expected: { id: 'r3', top: 50, scrollTop: 220 } },
    { name: 'nothing above changed', scrollTop: 250, grow: 0, expected: { id: 'r3', top: 50, scrollTop: 250 } },
  ])('keeps the first row whose top is in view: $name', ({ scrollTop, grow, expected }) => {
    const p = page(rows([100, 100, 100, 100, 100, 100, 100]))
    p.el.scrollTop = scrollTop
    const anchor = readingAnchor({ scroller: ref(p.el), keeps: () => 'row' })
    anchor.record()
    expect(anchor.current()).toEqual({ id: expected.id, top: expected.top })
    // r0 changes size: everything below it moves by the same amount.
    p.draw(rows([100 + grow, 100, 100, 100, 100, 100, 100]))
    anchor.restore()
    expect(p.el.scrollTop).toBe(expected.scrollTop)
    expect(p.top(expected.id)).toBe(expected.top)
  })

  it('keeps the row in place when older rows come in above it', () => {
    const p = page(rows([80, 80, 80, 80, 80, 80]))
    p.el.scrollTop = 100
    const anchor = readingAnchor({ scroller: ref(p.el), keeps: () => 'row' })
    anchor.record()
    const before = anchor.current()!
    // Fifty older rows of 60 px in front: the old rows now start 3000 px further down.
    const older = Array.from({ length: 50 }, (_, i) => ({ id: `o${i}`, at: i * 60, height: 60 }))
    p.draw([...older, ...rows([80, 80, 80, 80, 80, 80], 3000)])
    anchor.restore()
    expect(p.top(before.id)).toBe(before.top)
    expect(p.el.scrollTop).toBe(3100)
  })

  it.each([
    { name: 'follows its end or lands a programmatic scroll', holds: false, expected: 250 },
    { name: 'is read above its end', holds: true, expected: 290 },
  ])('keeps the reader only while the view $name', ({ holds, expected }) => {
    const p = page(rows([100, 100, 100, 100, 100, 100]))
    p.el.scrollTop = 250
    let holding = true
    const anchor = readingAnchor({ scroller: ref(p.el), keeps: () => (holding ? 'row' : null) })
    anchor.record()
    holding = holds
    p.draw(rows([140, 100, 100, 100, 100, 100]))
    anchor.restore()
    expect(p.el.scrollTop).toBe(expected)
  })

  it('takes the row now in view when the one it kept is no longer drawn', () => {
    const p = page(rows([100, 100, 100, 100, 100]))
    p.el.scrollTop = 150
    const anchor = readingAnchor({ scroller: ref(p.el), keeps: () => 'row' })
    anchor.record()
    p.draw([{ id: 'x0', at: 0, height: 500 }, { id: 'x1', at: 500, height: 100 }])
    expect(anchor.restore()).toBe(false)
    expect(p.el.scrollTop).toBe(150)
    // The row taken instead (x1, 350 px down) is kept from then on.
    p.draw([{ id: 'x0', at: 0, height: 560 }, { id: 'x1', at: 560, height: 100 }])
    anchor.restore()
    expect(p.el.scrollTop).toBe(210)
    expect(p.top('x1')).toBe(350)
  })

  // Six rows of 100 px: the view's end is at scroll top 200.
  it.each([
    { name: 'older rows merged in front', scrollTop: 200, next: [...rows(Array(20).fill(60)).map((r) => ({ ...r, id: `o${r.id}` })), ...rows([100, 100, 100, 100, 100, 100], 1200)], expected: 1400 },
    { name: 'a row above measured taller, 30 px short of the end', scrollTop: 170, next: rows([140, 100, 100, 100, 100, 100]), expected: 210 },
    { name: 'a new row at the end', scrollTop: 200, next: rows([100, 100, 100, 100, 100, 100, 100]), expected: 300 },
    { name: 'nothing changed', scrollTop: 200, next: rows([100, 100, 100, 100, 100, 100]), expected: 200 },
    { name: 'older rows in front, the sizer held 500 px taller', scrollTop: 200, next: [{ id: 'o0', at: 0, height: 300 }, ...rows([100, 100, 100, 100, 100, 100], 300)], held: 500, expected: 500 },
  ])('keeps a view at its end there: $name', ({ scrollTop, next, held, expected }) => {
    const p = page(rows([100, 100, 100, 100, 100, 100]))
    p.el.scrollTop = scrollTop
    const distance = p.el.scrollHeight - scrollTop - 400
    const anchor = readingAnchor({ scroller: ref(p.el), keeps: () => 'end' })
    anchor.record()
    p.draw(next, held)
    anchor.restore()
    expect(p.el.scrollTop).toBe(expected)
    expect(p.el.scrollHeight - (held ?? 0) - p.el.scrollTop - 400).toBe(distance)
  })

  it('keeps a view at its end there when the rows drawn after older ones merge in are older ones', () => {
    const p = page(rows([100, 100, 100, 100, 100, 100]))
    p.el.scrollTop = 200
    let model = rows([100, 100, 100, 100, 100, 100])
    const heightBelow = (row: HTMLElement) => {
      const end = (r: Row) => r.at + r.height
      return end(model[model.length - 1]) - end(model.find((r) => r.id === row.dataset.rowId)!)
    }
    const anchor = readingAnchor({ scroller: ref(p.el), keeps: () => 'end', heightBelow })
    anchor.record()
    // Twenty older rows of 60 px in front; at the unchanged scroll top only older rows are drawn.
    model = [...rows(Array(20).fill(60)).map((r) => ({ ...r, id: `o${r.id}` })), ...rows([100, 100, 100, 100, 100, 100], 1200)]
    const inView = (r: Row) => r.at + r.height > p.el.scrollTop && r.at < p.el.scrollTop + 400
    p.draw(model, 0, inView)
    expect(p.el.querySelector('[data-row-id="r5"]')).toBeNull()
    anchor.restore()
    expect(p.el.scrollTop).toBe(1400)
  })

  it('keeps the row being read, not the end, once the view has left its end', () => {
    const p = page(rows([100, 100, 100, 100, 100, 100]))
    p.el.scrollTop = 200
    let atEnd = true
    const anchor = readingAnchor({ scroller: ref(p.el), keeps: () => (atEnd ? 'end' : 'row') })
    anchor.record()
    p.el.scrollTop = 100
    atEnd = false
    anchor.record()
    // A row appended below does not pull the reader down.
    p.draw(rows([100, 100, 100, 100, 100, 100, 100]))
    anchor.restore()
    expect(p.el.scrollTop).toBe(100)
  })

  it.each([
    { name: 'a row begins in view', heights: [100, 100, 100], scrollTop: 50, covered: 0, expected: { id: 'r1', top: 50 } },
    { name: 'a row under the header is not read', heights: [100, 100, 100], scrollTop: 0, covered: 60, expected: { id: 'r1', top: 40 } },
    { name: 'only a row taller than the view', heights: [100, 1000], scrollTop: 300, covered: 0, expected: { id: 'r1', top: -200 } },
  ])('reads $name', ({ heights, scrollTop, covered, expected }) => {
    const p = page(rows(heights))
    p.el.scrollTop = scrollTop
    const anchor = readingAnchor({ scroller: ref(p.el), keeps: () => 'row', coveredTop: () => covered })
    expect(anchor.current()).toEqual(expected)
  })

  // A view near its end keeps its end: left unkept there, older rows merged in front lifted the
  // list off the newest messages while a picture was open.
  it.each([
    { view: { pinned: true, landing: false, nearEnd: true }, expected: null },
    { view: { pinned: false, landing: true, nearEnd: false }, expected: null },
    { view: { pinned: false, landing: false, nearEnd: true }, expected: 'end' },
    { view: { pinned: false, landing: false, nearEnd: false }, expected: 'row' },
  ])('keeps $expected for a view $view', ({ view, expected }) => {
    expect(placeToKeep(view)).toBe(expected)
  })
})
