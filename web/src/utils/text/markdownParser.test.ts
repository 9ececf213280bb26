import { describe, expect, it } from 'vitest'
import { markdownPlainText, parseInlineRuns, parseMarkdownBlocks, safeLinkTarget, type MarkdownNode, type TextRun } from './markdownParser'

const text = (t: string): TextRun[] => [{ text: t }]

describe('markdown blocks', () => {
  it.each<[string, string, MarkdownNode[]]>([
    ['no space after the hashes', '#Title', [{ kind: 'paragraph', runs: text('#Title') }]],
    ['seven hashes', '####### x', [{ kind: 'paragraph', runs: text('####### x') }]],
    ['a level-2 heading', '## Title', [{ kind: 'heading', level: 2, runs: text('Title') }]],
    ['rules', '---\n***\n___', [{ kind: 'rule' }, { kind: 'rule' }, { kind: 'rule' }]],
    ['mixed rule characters are text', '-*-', [{ kind: 'paragraph', runs: text('-*-') }]],
    [
      'an ordered list then an unordered one',
      '1) a\n- b',
      [
        { kind: 'list', ordered: true, items: [text('a')] },
        { kind: 'list', ordered: false, items: [text('b')] },
      ],
    ],
    ['items keep no numbers', '7. a\n123456789) b', [{ kind: 'list', ordered: true, items: [text('a'), text('b')] }]],
    ['ten digits are not an item', '1234567890. a', [{ kind: 'paragraph', runs: text('1234567890. a') }]],
    ['consecutive quotes join', '> a\n>b', [{ kind: 'quote', runs: text('a b') }]],
    [
      'a paragraph closes at a quote and reopens after',
      'p\n  q  \n> r\ns',
      [
        { kind: 'paragraph', runs: text('p q') },
        { kind: 'quote', runs: text('r') },
        { kind: 'paragraph', runs: text('s') },
      ],
    ],
    ['carriage returns are line breaks', 'a\r\n\r\nb\rc', [{ kind: 'paragraph', runs: text('a') }, { kind: 'paragraph', runs: text('b c') }]],
  ])('%s', (_name, source, nodes) => {
    expect(parseMarkdownBlocks(source)).toEqual(nodes)
  })
})

describe('inline runs', () => {
  it.each<[string, string, TextRun[]]>([
    ['bold', '**hi**', [{ text: 'hi', bold: true }]],
    ['a longer closing run gives its extra mark to the content', '**a***', [{ text: 'a*', bold: true }]],
    ['italic inside bold', '**a _b_ c**', [{ text: 'a ', bold: true }, { text: 'b', bold: true, italic: true }, { text: ' c', bold: true }]],
    ['strike and code', '~~x~~ `y`', [{ text: 'x', strike: true }, { text: ' ' }, { text: 'y', code: true }]],
    ['underscores inside words', 'snake_case_word', text('snake_case_word')],
    ['a double underscore inside a word', 'a__b__', text('a__b__')],
    ['unmatched marks', '*a ~~c _d `e [f', text('*a ~~c _d `e [f')],
    ['empty emphasis', '**** __ ``', text('**** __ ``')],
    ['a link with a bold label', '[**go**](https://a.io/x_(y))', [{ text: 'go', href: 'https://a.io/x_(y)', bold: true }]],
    ['a host link gets a scheme', '[go](example.com/a)', [{ text: 'go', href: 'https://example.com/a' }]],
    ['a mailto link stays text', '[mail](mailto:a@b.io)', text('[mail](mailto:a@b.io)')],
    ['a path link stays text', '[p](/etc/passwd)', text('[p](/etc/passwd)')],
    ['an unbalanced link stays text', '[a](https://b.io', text('[a](https://b.io')],
    ['code keeps marks literal', '`**x**`', [{ text: '**x**', code: true }]],
  ])('%s', (_name, source, runs) => {
    expect(parseInlineRuns(source)).toEqual(runs)
  })

  it('carries the marks it is given', () => {
    expect(parseInlineRuns('a *b*', { bold: true })).toEqual([{ text: 'a ', bold: true }, { text: 'b', bold: true, italic: true }])
  })
})

describe('link targets', () => {
  it.each([
    ['https://a.io', 'https://a.io'],
    ['  HTTP://A.IO  ', 'HTTP://A.IO'],
    ['a.io/x', 'https://a.io/x'],
    ['javascript:alert(1)', null],
    ['JavaScript:alert(1)', null],
    [' javascript:alert(1)', null],
    ['data:text/html,<b>x</b>', null],
    ['vbscript:x', null],
    ['mailto:a@b.io', null],
    ['/path.html', null],
    ['//evil.io/x', null],
    ['#top.x', null],
    ['word', null],
    ['', null],
  ])('%j links to %j', (target, expected) => {
    expect(safeLinkTarget(target)).toBe(expected)
  })
})

/** Draws nodes the way the message bubble does: text nodes, and anchors with a bound address. */
function draw(nodes: MarkdownNode[]): HTMLElement {
  const root = document.createElement('div')
  const addRuns = (parent: HTMLElement, runs: TextRun[]) => {
    for (const run of runs) {
      const el = document.createElement(run.href ? 'a' : 'span')
      if (run.href) el.setAttribute('href', run.href)
      el.textContent = run.text
      parent.appendChild(el)
    }
  }
  for (const node of nodes) {
    const block = document.createElement('p')
    if (node.kind === 'list') node.items.forEach((item) => addRuns(block, item))
    else if (node.kind !== 'rule') addRuns(block, node.runs)
    root.appendChild(block)
  }
  return root
}

describe('markdown stays inert', () => {
  it.each([
    ['a script tag', '<script>alert(1)</script>'],
    ['an onerror attribute', '<img src=x onerror=alert(1)>'],
    ['a javascript: link', '[click](javascript:alert(document.cookie))'],
    ['a javascript: link in a heading', '# [x](javascript:alert(1))'],
    ['a data: link in a list', '- [x](data:text/html;base64,PHNjcmlwdD4=)'],
    ['markup inside bold', '**<svg onload=alert(1)>**'],
  ])('%s comes out as text', (_name, source) => {
    const nodes = parseMarkdownBlocks(source)
    const root = draw(nodes)
    expect(root.querySelector('script, img, svg, [onerror], [onload]')).toBeNull()
    for (const a of Array.from(root.querySelectorAll('a'))) expect(a.getAttribute('href')).toMatch(/^https?:\/\//)
    expect(markdownPlainText(source).length).toBeGreaterThan(0)
  })

  it('keeps the words of unsafe links and markup as their own text', () => {
    expect(parseInlineRuns('[click](javascript:alert(1)) <b>')).toEqual(text('[click](javascript:alert(1)) <b>'))
  })
})

describe('plain text of markdown', () => {
  it.each([
    ['# Hi', 'Hi'],
    ['a\n\n---\n- **one**\n- [two](https://t.io)\n> q', 'a one two q'],
    ['  \n\n', ''],
  ])('%j reads %j', (source, plain) => {
    expect(markdownPlainText(source)).toBe(plain)
  })
})
