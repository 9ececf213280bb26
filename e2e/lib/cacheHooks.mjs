// Calls the test build's cache hooks (window.halvorenTestCache) in the real window.

export async function cacheHooksReady(session) {
  await session.waitFor(() => session.execute('return typeof window.halvorenTestCache === "object"'), { what: 'the cache test hooks' })
}

// One hook call; a failure in the page comes back as an Error here.
export async function cacheCall(session, method, ...args) {
  const answer = await session.executeAsync(
    `const done = arguments[arguments.length - 1]
     const [method, args] = arguments
     window.halvorenTestCache[method](...args).then((value) => done({ value: value ?? null }), (e) => done({ error: String(e) }))`,
    method,
    args,
  )
  if (answer?.error !== undefined) throw new Error(`${method}: ${answer.error}`)
  return answer.value
}
