// Test build only: what the end-to-end tests reach of the cache layer before screens exist that use it.
// The production build drops the whole block.
if (import.meta.env.MODE === 'test') {
  // filled in by the cache end-to-end tests
}
export {}
