import { describe, expect, it } from 'vitest'
import { pluralFormIndex } from './plural'

describe('pluralFormIndex', () => {
  it.each([
    // two forms: only exactly one takes the first
    [1, 2, 0],
    [0, 2, 1],
    [2, 2, 1],
    [5, 2, 1],
    [0.5, 2, 1],
    [1.5, 2, 1],
    [-1, 2, 1],
    // three forms: none, one, two or more
    [0, 3, 0],
    [1, 3, 1],
    [2, 3, 2],
    [40, 3, 2],
    // one form serves every count
    [0, 1, 0],
    [1, 1, 0],
    [9, 1, 0],
  ])('count %d with %d forms picks form %d', (count, forms, expected) => {
    expect(pluralFormIndex(count, forms)).toBe(expected)
  })
})
