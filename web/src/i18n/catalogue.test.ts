// @vitest-environment node
import { readFileSync } from 'node:fs'
import { baseCompile } from '@intlify/message-compiler'
import { describe, expect, it } from 'vitest'

// The raw sources, as translators write them (the app imports the compiled form).
type Tree = { [key: string]: string | Tree }
const read = (locale: string): Tree =>
  JSON.parse(readFileSync(new URL(`./locales/${locale}.json`, import.meta.url), 'utf8'))

function flatten(tree: Tree, prefix = ''): Map<string, unknown> {
  const out = new Map<string, unknown>()
  for (const [key, value] of Object.entries(tree)) {
    const path = prefix + key
    if (value && typeof value === 'object') for (const entry of flatten(value, path + '.')) out.set(...entry)
    else out.set(path, value)
  }
  return out
}

const catalogues = { en: flatten(read('en')), km: flatten(read('km')), zh: flatten(read('zh')) }
const english = catalogues.en
const translations = [
  ['km', catalogues.km],
  ['zh', catalogues.zh],
] as const

const forms = (text: string) => text.split(' | ')
const placeholders = (text: string) => [...new Set([...text.matchAll(/\{(\w+)\}/g)].map((m) => m[1]))].sort()
// Left over once placeholders, the literal at-sign and the product name are gone.
const englishWords = (text: string) =>
  text.replace(/\{(\w+|'@')\}/g, '').replace(/Halvoren/g, '').match(/[A-Za-z]{2,}/g) ?? []

// Namespaces in catalogue order with their number of keys (sub-objects included).
const NAMESPACE_SIZES: [string, number][] = [
  ['errors', 1], ['login', 31], ['chat', 202], ['nav', 9], ['dm', 30], ['sharedContent', 14],
  ['presence', 5], ['dmSearch', 9], ['inbox', 30], ['home', 10], ['search', 7], ['memberSearch', 4],
  ['account', 36], ['memberSecurity', 2], ['devices', 18], ['settings', 91], ['files', 63], ['board', 212], ['channels', 83],
  ['notifications', 10], ['updater', 11], ['whatsNew', 2], ['workspaces', 15], ['calls', 91],
]

// Named arguments the screens pass to `t`; a misspelt one in a text would print as nothing.
const ARGUMENT_NAMES = [
  'count', 'name', 'actor', 'emoji', 'preview', 'size', 'sender', 'duration', 'time', 'version', 'when',
  'location', 'total', 'channel', 'workspace', 'min', 'max', 'from', 'to', 'rate', 'period', 'n', 'source',
  'target', 'language', 'date', 'card', 'board', 'device', 'cap', 'done', 'column', 'percent', 'bars',
]

describe('catalogue shape', () => {
  const tree = read('en')

  it('holds 997 keys: 11 root texts and the namespaces in order', () => {
    const roots = Object.entries(tree).filter(([, v]) => typeof v === 'string').map(([k]) => k)
    const namespaces = Object.entries(tree)
      .filter(([, v]) => typeof v === 'object')
      .map(([k, v]): [string, number] => [k, flatten(v as Tree).size])
    expect(roots).toHaveLength(11)
    expect(namespaces).toEqual(NAMESPACE_SIZES)
    expect(english.size).toBe(997)
  })
})

describe('catalogue integrity', () => {
  it.each(translations)('%s has exactly the English keys, in the same order', (_, catalogue) => {
    expect([...catalogue.keys()]).toEqual([...english.keys()])
  })

  it.each(Object.entries(catalogues))('%s holds only non-empty strings', (_, catalogue) => {
    const bad = [...catalogue].filter(([, v]) => typeof v !== 'string' || v.trim() === '').map(([k]) => k)
    expect(bad).toEqual([])
  })

  it.each(translations)('%s keeps the placeholders of the English text', (_, catalogue) => {
    const bad = [...english]
      .filter(([k, en]) => placeholders(en as string).join() !== placeholders(catalogue.get(k) as string).join())
      .map(([k]) => k)
    expect(bad).toEqual([])
  })

  it.each(translations)('%s gives either the English number of plural forms or a single form', (_, catalogue) => {
    const bad = [...english]
      .filter(([k, en]) => {
        const n = forms(catalogue.get(k) as string).length
        return n !== 1 && n !== forms(en as string).length
      })
      .map(([k]) => k)
    expect(bad).toEqual([])
  })

  it.each([
    ['km', catalogues.km, /[\u1780-\u17FF]/],
    ['zh', catalogues.zh, /[\u4E00-\u9FFF]/],
  ] as const)('%s is written in its own script wherever the English has words', (_, catalogue, script) => {
    const untranslated = [...english]
      .filter(([k, en]) => englishWords(en as string).length > 0 && !script.test(catalogue.get(k) as string))
      .map(([k]) => k)
    expect(untranslated).toEqual([])
  })

  it.each(Object.entries(catalogues))('every %s message compiles', (_, catalogue) => {
    const failures: string[] = []
    for (const [key, text] of catalogue) {
      baseCompile(text as string, { onError: (e) => failures.push(`${key}: ${e.message}`) })
    }
    expect(failures).toEqual([])
  })

  it.each(Object.entries(catalogues))('%s writes every at-sign as the literal {\'@\'}', (_, catalogue) => {
    const bare = [...catalogue].filter(([, v]) => (v as string).replace(/\{'@'\}/g, '').includes('@')).map(([k]) => k)
    expect(bare).toEqual([])
  })

  it('uses exactly the argument names the screens pass', () => {
    const used = new Set([...english.values()].flatMap((text) => placeholders(text as string)))
    expect([...used].sort()).toEqual([...ARGUMENT_NAMES].sort())
  })

  it('keeps the texts that are the same in every language', () => {
    for (const key of ['appName', 'chat.translationPair', 'account.version']) {
      expect([catalogues.km.get(key), catalogues.zh.get(key)]).toEqual([english.get(key), english.get(key)])
    }
  })
})
