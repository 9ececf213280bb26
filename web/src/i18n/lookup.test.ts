import { afterEach, describe, expect, it } from 'vitest'
import { nextTick } from 'vue'
import en from './locales/en.json'
import km from './locales/km.json'
import { createAppI18n, i18n, loadCatalogue, resolveLocale, setLocale, type Catalogue } from './index'

const { t, te } = i18n.global

afterEach(async () => {
  await setLocale('en')
})

type Args = [] | [number] | [Record<string, unknown>] | [Record<string, unknown>, number]
const lookup = (key: string, args: Args) => (t as (key: string, ...rest: unknown[]) => string)(key, ...args)

describe('lookup through the app instance', () => {
  it.each<[string, string, Args, string]>([
    ['en', 'confirm', [], 'Confirm'],
    ['km', 'confirm', [], 'បញ្ជាក់'],
    ['zh', 'confirm', [], '确定'],
    // two forms: exactly one, then every other count
    ['en', 'chat.newMessages', [1], '1 new message'],
    ['en', 'chat.newMessages', [0], '0 new messages'],
    ['en', 'chat.newMessages', [5], '5 new messages'],
    ['en', 'chat.newMessages', [{ count: 1 }], '1 new message'],
    ['zh', 'chat.newMessages', [{ count: 3 }], '3 条新消息'],
    // three forms: none, one, more
    ['en', 'board.attachSelected', [0], 'Attach'],
    ['en', 'board.attachSelected', [1], 'Attach 1 file'],
    ['en', 'board.attachSelected', [4], 'Attach 4 files'],
    ['km', 'board.attachSelected', [0], 'ភ្ជាប់'],
    // one form serves every count
    ['zh', 'calls.people', [1], '1 人'],
    ['zh', 'calls.people', [7], '7 人'],
    ['km', 'board.cardCount', [1], 'កាត 1'],
    ['km', 'board.cardCount', [{ count: 0 }], 'កាត 0'],
    // named arguments with the count after them
    ['en', 'calls.log.groupEnded', [{ duration: '3:04' }, 2], 'Call · 3:04 · 2 people'],
    ['en', 'calls.log.groupEnded', [{ duration: '0:40' }, 1], 'Call · 0:40 · 1 person'],
    ['en', 'board.eventFilesAdded', [{ actor: 'Dara' }, 1], 'Dara attached a file'],
    ['zh', 'notifications.reactionLine', [{ actor: '李雷', emoji: '👍', preview: '好的' }], '李雷 对你的消息回应了 👍：好的'],
    // the literal at-sign and an unescaped percent sign
    ['en', 'inbox.emptyMentions', [], 'Messages that @mention you by name show up here.'],
    ['zh', 'inbox.emptyMentions', [], '指名@提到你的消息会显示在这里。'],
    ['en', 'updater.downloading', [{ percent: 42 }], 'Downloading update… 42%'],
    ['en', 'account.version', [{ version: '1.1.14' }], 'Halvoren v1.1.14'],
    // a key in no catalogue answers itself
    ['km', 'no.such.key', [], 'no.such.key'],
  ])('%s %s %j → %s', async (locale, key, args, expected) => {
    await setLocale(locale)
    expect(lookup(key, args)).toBe(expected)
  })

  it('answers key existence from the active catalogue', async () => {
    await setLocale('km')
    expect([te('calls.micRequired'), te('calls.log'), te('Microphone access is required for calls')]).toEqual([
      true,
      false,
      false,
    ])
  })
})

describe('stored locale', () => {
  it.each([
    ['en', 'en'],
    ['km', 'km'],
    ['zh', 'zh'],
    ['', 'en'],
    [null, 'en'],
    [undefined, 'en'],
    ['fr', 'en'],
    ['zh-CN', 'en'],
    ['KM', 'en'],
    [42, 'en'],
  ])('%j resolves to %s', (stored, expected) => {
    expect(resolveLocale(stored)).toBe(expected)
  })

  it.each(['fr', 'xx', 'zh-TW'])('unknown %s shows English for t and te alike', async (stored) => {
    await setLocale('km')
    expect(await setLocale(stored)).toBe('en')
    expect(i18n.global.locale.value).toBe('en')
    expect(t('calls.people', 2)).toBe('2 people')
    expect(te('calls.people')).toBe(true)
  })
})

describe('fallback', () => {
  it('reads a key missing from the active catalogue from English, plural forms included', () => {
    const sparse = { ...km } as Record<string, unknown>
    delete sparse.confirm
    const chat = { ...(sparse.chat as Record<string, unknown>) }
    delete chat.newMessages
    sparse.chat = chat
    const instance = createAppI18n({ en, km: sparse as Catalogue })
    instance.global.locale.value = 'km'
    const tk = instance.global.t as (key: string, ...rest: unknown[]) => string
    expect([tk('confirm'), tk('chat.newMessages', 0), tk('chat.newMessages', 1), tk('cancel')]).toEqual([
      'Confirm',
      '0 new messages',
      '1 new message',
      'បោះបង់',
    ])
    expect(instance.global.te('confirm')).toBe(false)
  })
})

describe('catalogue loading', () => {
  it('holds only English until another catalogue is asked for', () => {
    const instance = createAppI18n()
    expect(instance.global.availableLocales).toEqual(['en'])
  })

  it.each<[string, string]>([
    ['km', 'បញ្ជាក់'],
    ['zh', '确定'],
  ])('a locale set directly gets its %s catalogue', async (locale, confirm) => {
    i18n.global.locale.value = locale as 'km' | 'zh'
    await nextTick()
    await loadCatalogue(locale as 'km' | 'zh')
    expect(i18n.global.t('confirm')).toBe(confirm)
  })

  it('loads a catalogue once for overlapping asks', async () => {
    const instance = createAppI18n()
    const [first, second] = [loadCatalogue('zh', instance), loadCatalogue('zh', instance)]
    expect(first).toBe(second)
    await first
    instance.global.locale.value = 'zh'
    expect([instance.global.availableLocales.sort(), instance.global.t('confirm')]).toEqual([['en', 'zh'], '确定'])
  })
})
