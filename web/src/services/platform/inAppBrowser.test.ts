import { afterEach, describe, expect, it, vi } from 'vitest'
import { normalizeExternalUrl, openExternal } from './inAppBrowser'

afterEach(() => vi.restoreAllMocks())

describe('normalizeExternalUrl', () => {
  it.each([
    ['example.com', 'https://example.com/'],
    ['  example.com/a?b=1#c ', 'https://example.com/a?b=1#c'],
    ['HTTP://Example.com/x', 'http://example.com/x'],
    ['https://example.com', 'https://example.com/'],
    ['localhost:8080/path', 'https://localhost:8080/path'],
    ['example.com:8443', 'https://example.com:8443/'],
    ['', null],
    ['   ', null],
    ['two words', null],
    ['mailto:someone@example.com', null],
    ['MAILTO:someone@example.com', null],
    ['tel:+15551234567', null],
    ['tel:123', null],
    ['javascript:alert(1)', null],
    ['JavaScript:alert(1)//example.com', null],
    ['data:text/html,<b>x</b>', null],
    ['file:///etc/passwd', null],
    ['ftp://example.com', null],
    ['https://user:secret@example.com', null],
    ['bank.example@evil.example', null],
    ['http://user@example.com', null],
  ])('%j → %j', (input, expected) => {
    expect(normalizeExternalUrl(input)?.toString() ?? null).toBe(expected)
  })
})

describe('openExternal', () => {
  it('refuses what is not a web address, with a log line', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    const open = vi.spyOn(window, 'open').mockImplementation(() => null)
    await openExternal('mailto:a@b.example')
    expect(warn).toHaveBeenCalledWith('[in-app-browser] refusing to open', 'mailto:a@b.example')
    expect(open).not.toHaveBeenCalled()
  })

  it('falls back to a new browsing context when the desktop opener is unavailable', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    const open = vi.spyOn(window, 'open').mockImplementation(() => null)
    await openExternal('example.com')
    expect(warn.mock.calls[0][0]).toBe('[in-app-browser] desktop open failed')
    expect(open).toHaveBeenCalledWith('https://example.com/', '_blank', 'noopener,noreferrer')
  })
})
