import { describe, expect, it } from 'vitest'
import { rememberedListWidth, rememberListWidth } from './listWidth'

describe('listWidth', () => {
  it('keeps the last width a list was laid out at, not a list without one', () => {
    rememberListWidth(812)
    rememberListWidth(0)
    expect(rememberedListWidth()).toBe(812)
    rememberListWidth(640)
    expect(rememberedListWidth()).toBe(640)
  })
})
