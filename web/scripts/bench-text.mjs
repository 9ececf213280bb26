// Times message segmentation and the markdown and code scanners on large inputs; prints figures.
// Run: node scripts/bench-text.mjs   (aim: a 10,000-character message segments in under 2 ms)
import { importWebSource } from './importWebSource.mjs'

const text = await importWebSource(`export * from './src/utils/text/messageTokenizer'
      export * from './src/utils/text/markdownParser'
      export * from './src/utils/text/codeHighlighter'`)

/** Median milliseconds of `fn` over `runs` runs, after a warm-up. */
function time(fn, runs = 200) {
  for (let i = 0; i < 20; i++) fn()
  const samples = []
  for (let i = 0; i < runs; i++) {
    const start = process.hrtime.bigint()
    fn()
    samples.push(Number(process.hrtime.bigint() - start) / 1e6)
  }
  samples.sort((a, b) => a - b)
  return samples[Math.floor(samples.length / 2)]
}

function fill(pattern, length) {
  return pattern.repeat(Math.ceil(length / pattern.length)).slice(0, length)
}

// A realistic long message: words, links, mentions, emoji, inline code and fenced blocks.
const chunk =
  'Hey @ana, the build 😀 at https://ci.example.com/runs/42?x=1, failed; see `npm run build` and www.example.org/docs). ' +
  '```ts\nconst a: number = 1 // note\n```\n' +
  '```md\n# Notes\n- **bold** and [link](example.com)\n```\n'
const message = fill(chunk, 10000)
const mentions = []
for (let at = message.indexOf('@ana'); at >= 0; at = message.indexOf('@ana', at + 1)) {
  mentions.push({ kind: 'user', user_id: 'u1', start_offset: at, length: 4 })
}

const rows = [
  ['segmentContent, 10,000-character mixed message', () => text.segmentContent(message, mentions)],
  ['segmentContent, 10,000 characters of plain words', () => text.segmentContent(fill('lorem ipsum dolor ', 10000), [])],
  ['segmentContent, 10,000 backticks and newlines', () => text.segmentContent(fill('`a\n`', 10000), [])],
  ['segmentContent, 10,000 lone backticks on one line', () => text.segmentContent(fill('` ', 10000), [])],
]
console.log('Message text benchmarks (median of 200 runs)')
for (const [name, fn] of rows) console.log(`  ${name}: ${time(fn).toFixed(3)} ms`)

console.log('Markdown with unmatched marks (time should grow linearly with length)')
for (const length of [10000, 20000, 40000, 80000]) {
  const sources = [
    ['asterisks', fill('a*', length)],
    ['openers', fill('*a _b ~~c [d ', length)],
    ['links', fill('[a](', length)],
  ]
  const figures = sources.map(([name, source]) => `${name} ${time(() => text.parseMarkdownBlocks(source), 40).toFixed(2)} ms`)
  console.log(`  ${length} characters: ${figures.join(', ')}`)
}

const code = fill('function add(a, b) { return a + b } // sum of two numbers, kept short\n', 19000)
console.log(`highlightCode, 19,000 characters (272 lines) of JavaScript: ${time(() => text.highlightCode(code, 'js'), 50).toFixed(3)} ms`)
