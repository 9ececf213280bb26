import { describe, expect, it } from 'vitest'
import { httpFailure, NetworkError } from '@/services/api'
import { nicknameErrorKey, validateNickname } from './nicknameRule'

describe('nickname rule', () => {
  it.each([
    { text: '', key: 'settings.nicknameRequired' },
    { text: '   ', key: 'settings.nicknameRequired' },
    { text: '  a  ', key: 'settings.nicknameTooShort' },
    { text: '😀', key: 'settings.nicknameTooShort' },
    { text: '👍🏽', key: null },
    { text: 'ab', key: null },
    { text: 'x'.repeat(32), key: null },
    { text: ` ${'x'.repeat(32)} `, key: null },
    { text: '😀'.repeat(33), key: 'settings.nicknameTooLong' },
  ])('"$text" gives $key', ({ text, key }) => {
    expect(validateNickname(text)).toBe(key)
  })

  it.each([
    { name: 'a lost connection', error: new NetworkError(), key: 'errors.offline' },
    { name: 'a taken nickname', error: httpFailure(409, '{"error":"nickname taken","code":"nickname_taken"}'), key: 'settings.nicknameTaken' },
    { name: 'another conflict', error: httpFailure(409, '{"error":"already a member"}'), key: null },
    { name: 'a server failure', error: httpFailure(500, 'nickname taken'), key: null },
  ])('$name maps to $key', ({ error, key }) => {
    expect(nicknameErrorKey(error)).toBe(key)
  })
})
