import { afterEach, describe, expect, it } from 'vitest'
import { parseCssColor, tokenColor } from './tokenColor'

describe('tokenColor', () => {
  it.each([
    ['#abc', '#aabbcc'],
    ['#ABCD', '#aabbcc'],
    ['#1B1F28', '#1b1f28'],
    ['#0f131a61', '#0f131a'],
    ['  #fff ', '#ffffff'],
    ['rgb(1 2 3)', '#010203'],
    ['rgb(1,2,3)', '#010203'],
    ['rgba(255, 0, 10 / .5)', '#ff000a'],
    ['rgba(255, 0, 10, 0.5)', '#ff000a'],
    ['rgb(23 28 35 / 0.72)', '#171c23'],
    ['rgb(300 -5 127.6)', '#ff0080'],
    ['hsl(0 0% 0%)', null],
    ['#abcde', null],
    ['rgb(1 2)', null],
    ['rgb(1 2 3 4)', null],
    ['red', null],
    ['', null],
  ])('parses %j as %j', (input, expected) => {
    expect(parseCssColor(input)).toBe(expected)
  })

  afterEach(() => document.documentElement.removeAttribute('style'))

  it('reads the token from the root element', () => {
    document.documentElement.style.setProperty('--color-background', '#f6f7f9')
    document.documentElement.style.setProperty('--color-weird', 'hsl(1 2% 3%)')
    expect([tokenColor('background'), tokenColor('weird'), tokenColor('missing')]).toEqual(['#f6f7f9', null, null])
  })
})
