import { afterEach, describe, expect, it } from 'vitest'
import { selectionWithin } from './messageSelection'

function messages() {
  document.body.innerHTML = `
    <div id="a"><span id="a1">Run this </span><div data-unselectable>TypeScript</div><pre id="code">npm test</pre><span data-unselectable>9:41</span></div>
    <div id="b"><span id="b1">other message</span></div>`
  const byId = (id: string) => document.getElementById(id)!
  return { a: byId('a'), first: byId('a1').firstChild!, code: byId('code').firstChild!, other: byId('b1').firstChild! }
}

function select(from: Node, fromOffset: number, to: Node, toOffset: number) {
  const selection = window.getSelection()!
  selection.removeAllRanges()
  const range = document.createRange()
  range.setStart(from, fromOffset)
  range.setEnd(to, toOffset)
  selection.addRange(range)
  return selection
}

afterEach(() => {
  window.getSelection()?.removeAllRanges()
  document.body.innerHTML = ''
})

describe('selectionWithin', () => {
  it('copies a selection inside one message without its unselectable parts', () => {
    const m = messages()
    expect(selectionWithin(m.a, select(m.first, 0, m.code, 8))).toBe('Run this npm test')
  })

  it('gives nothing for a selection across two messages', () => {
    const m = messages()
    expect(selectionWithin(m.a, select(m.first, 0, m.other, 5))).toBeUndefined()
  })

  it('gives nothing for a collapsed or blank selection', () => {
    const m = messages()
    expect(selectionWithin(m.a, select(m.first, 2, m.first, 2))).toBeUndefined()
    expect(selectionWithin(m.a, select(m.first, 3, m.first, 4))).toBeUndefined()
  })
})
