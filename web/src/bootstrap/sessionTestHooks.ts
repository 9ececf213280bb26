// Test build only: what the end-to-end tests reach of the session layer before screens exist that use it.
// The production build drops the whole block.
if (import.meta.env.MODE === 'test') {
  // filled in by the session end-to-end tests
}
export {}
