import { describe, expect, it } from 'vitest'
import { dialCodeFor, dialCodes } from './dialCodes'
import { cleanCode, codeRule, phoneRule, refusesCodeKey } from './signInRules'
import { signInErrorText } from './signInErrors'
import { httpFailure, NetworkError } from '@/services/api'

describe('phoneRule', () => {
  it.each([
    { number: '+8550123456789', valid: true, why: 'the zero is dropped, leaving 9 digits' },
    { number: '+856 1 2 3 4 5 6 7 8 9 0', valid: true, why: '10 digits with blanks' },
    { number: '+44 7700 900123', valid: false, why: 'no known code' },
    { number: '+8551234567', valid: false, why: '7 digits are too few for +855' },
    { number: '+8551234567890', valid: false, why: '10 digits are too many for +855' },
    { number: '+6612345678', valid: false, why: '+66 needs exactly 9' },
    { number: '+66123456789', valid: true, why: '+66 with 9' },
    { number: '+841234567890', valid: true, why: '+84 with 10' },
    { number: '+1 555 123 0007', valid: true, why: '+1 with 10' },
    { number: '  +85512345678  ', valid: true, why: 'blanks around are trimmed' },
    { number: '', valid: false, why: 'empty' },
  ])('$number: $why', ({ number, valid }) => {
    expect(phoneRule(number)).toBe(valid ? null : 'login.invalidPhone')
  })

  it('tries the longest code first', () => {
    expect(dialCodeFor('+85612345678')?.code).toBe('+856')
    expect(dialCodes[0].code).toBe('+855')
  })
})

describe('the code field', () => {
  it.each([
    { code: '123456', valid: true },
    { code: ' 123456 ', valid: true },
    { code: '12345', valid: false },
    { code: '1234567', valid: false },
    { code: '12a456', valid: false },
  ])('codeRule $code', ({ code, valid }) => {
    expect(codeRule(code)).toBe(valid ? null : 'login.invalidCode')
  })

  it.each([
    { typed: '12a34 5678', kept: '123456' },
    { typed: '98-76', kept: '9876' },
    { typed: 'abc', kept: '' },
  ])('keeps $kept of $typed', ({ typed, kept }) => {
    expect(cleanCode(typed)).toBe(kept)
  })

  it.each([
    { key: 'a', mods: {}, refused: true },
    { key: ' ', mods: {}, refused: true },
    { key: '7', mods: {}, refused: false },
    { key: 'Backspace', mods: {}, refused: false },
    { key: 'v', mods: { ctrlKey: true }, refused: false },
    { key: 'a', mods: { metaKey: true }, refused: false },
    { key: 'x', mods: { altKey: true }, refused: false },
  ])('key $key refused: $refused', ({ key, mods, refused }) => {
    expect(refusesCodeKey({ key, ctrlKey: false, metaKey: false, altKey: false, ...mods })).toBe(refused)
  })
})

describe('signInErrorText', () => {
  const known = new Set(['login.errors.invalid_code', 'login.error', 'errors.offline'])
  const translator = { t: (key: string) => `<${key}>`, te: (key: string) => known.has(key) }

  it.each([
    { name: 'transport failure', error: new NetworkError(), text: '<errors.offline>' },
    { name: 'known code', error: httpFailure(401, '{"error":"bad","code":"invalid_code"}'), text: '<login.errors.invalid_code>' },
    { name: 'unknown code', error: httpFailure(429, '{"error":"Too many wrong codes","code":"too_many"}'), text: 'Too many wrong codes' },
    { name: 'plain text body', error: httpFailure(502, 'Bad gateway'), text: 'Bad gateway' },
    { name: 'empty body', error: httpFailure(500, ''), text: '<login.error>' },
    { name: 'code only, unknown', error: httpFailure(400, '{"code":"nope"}'), text: '<login.error>' },
  ])('$name', ({ error, text }) => {
    expect(signInErrorText(error, translator)).toBe(text)
  })
})
