import { beforeEach, describe, expect, it } from 'vitest'
import { showFatalStartScreen } from './fatalStartScreen'

beforeEach(() => {
  document.body.innerHTML = '<div id="app"><p>old</p></div>'
})

describe('fatal start screen', () => {
  it('shows the heading and an error text with markup as plain text', () => {
    const error = new Error('<img src=x onerror="alert(1)"><b>bold</b>')
    showFatalStartScreen(error)
    const app = document.getElementById('app')!
    expect(app.querySelector('h1')?.textContent).toBe('Halvoren failed to start')
    expect(app.querySelector('img, b')).toBeNull()
    expect(app.querySelector('pre')?.textContent).toBe(`${error.message}\n\n${error.stack}`)
    expect(app.querySelector('p')).toBeNull()
  })

  it('shows a non-error value converted to text', () => {
    showFatalStartScreen({ toString: () => 'refused <script>' })
    expect(document.querySelector('pre')?.textContent).toBe('refused <script>')
    expect(document.querySelector('script')).toBeNull()
  })

  it('does nothing without #app', () => {
    document.body.innerHTML = ''
    expect(() => showFatalStartScreen(new Error('x'))).not.toThrow()
  })
})
