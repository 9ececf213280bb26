import { afterAll, beforeAll } from 'vitest'

// happy-dom has no layout: every element of the file's tests gets the size of an 800 × 600 px
// scroller, so the virtualiser has a viewport to fill.
export function stubListLayout(): void {
  const sizes = ['offsetHeight', 'offsetWidth', 'clientHeight', 'clientWidth'] as const
  const saved = sizes.map((name) => Object.getOwnPropertyDescriptor(HTMLElement.prototype, name))
  beforeAll(() => {
    for (const name of sizes) Object.defineProperty(HTMLElement.prototype, name, { configurable: true, get: () => (name.endsWith('Width') ? 800 : 600) })
  })
  afterAll(() => {
    sizes.forEach((name, i) => saved[i] && Object.defineProperty(HTMLElement.prototype, name, saved[i]!))
  })
}
