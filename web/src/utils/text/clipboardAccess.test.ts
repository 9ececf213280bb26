import { afterEach, describe, expect, it, vi } from 'vitest'
import { copyText, pastedImageFile } from './clipboardAccess'

afterEach(() => vi.restoreAllMocks())

function secureContext(value: boolean): void {
  Object.defineProperty(window, 'isSecureContext', { value, configurable: true })
}

describe('copyText', () => {
  it('falls back to the copy command outside a secure context and cleans up', async () => {
    secureContext(false)
    const exec = vi.fn(() => true)
    Object.defineProperty(document, 'execCommand', { value: exec, configurable: true })
    await expect(copyText('hello')).resolves.toBe(true)
    expect(exec).toHaveBeenCalledWith('copy')
    expect(document.querySelector('textarea')).toBeNull()
  })

  it('answers false when the copy command throws', async () => {
    secureContext(false)
    Object.defineProperty(document, 'execCommand', {
      value: () => {
        throw new Error('denied')
      },
      configurable: true,
    })
    await expect(copyText('x')).resolves.toBe(false)
  })

  it('writes through the clipboard API when it can', async () => {
    secureContext(true)
    const writeText = vi.fn(async () => undefined)
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true })
    await expect(copyText('x')).resolves.toBe(true)
    expect(writeText).toHaveBeenCalledWith('x')
  })
})

function paste(text: string, files: File[]): ClipboardEvent {
  const clipboardData = {
    getData: (type: string) => (type === 'text/plain' ? text : ''),
    files,
    items: [],
  }
  return { clipboardData } as unknown as ClipboardEvent
}

describe('pastedImageFile', () => {
  it.each([
    ['no clipboard data', { clipboardData: null } as unknown as ClipboardEvent, null],
    ['text wins over an image', paste('caption', [new File(['x'], 'a.png', { type: 'image/png' })]), null],
    ['no image among the files', paste('', [new File(['x'], 'a.txt', { type: 'text/plain' })]), null],
  ])('none for %s', (_name, event, expected) => {
    expect(pastedImageFile(event)).toBe(expected)
  })

  it('renames the first image after the moment of the paste', () => {
    vi.spyOn(Date, 'now').mockReturnValue(1700000000000)
    const file = pastedImageFile(paste('  ', [new File(['x'], 'a.txt', { type: 'text/plain' }), new File(['abc'], 'shot', { type: 'image/jpeg' })]))
    expect([file?.name, file?.type, file?.size]).toEqual(['pasted-1700000000000.jpg', 'image/jpeg', 3])
  })
})
