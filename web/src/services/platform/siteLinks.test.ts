import { describe, expect, it } from 'vitest'
import { siteLinksFrom } from './siteLinks'

describe('the public page addresses', () => {
  it.each([
    { name: 'unset', value: undefined, privacy: 'https://halvoren.example/privacy' },
    { name: 'a build setting', value: 'https://legal.example.org/p', privacy: 'https://legal.example.org/p' },
    { name: 'surrounding blanks', value: '  https://legal.example.org/p ', privacy: 'https://legal.example.org/p' },
    { name: 'plain http', value: 'http://legal.example.org/p', privacy: 'https://halvoren.example/privacy' },
    { name: 'a script address', value: 'javascript:alert(1)', privacy: 'https://halvoren.example/privacy' },
    { name: 'credentials', value: 'https://u:p@legal.example.org/', privacy: 'https://halvoren.example/privacy' },
    { name: 'not an address', value: 'privacy', privacy: 'https://halvoren.example/privacy' },
  ])('$name', ({ value, privacy }) => {
    const links = siteLinksFrom({ VITE_PRIVACY_URL: value })
    expect(links.privacy).toBe(privacy)
    expect(links.terms).toBe('https://halvoren.example/terms')
  })
})
