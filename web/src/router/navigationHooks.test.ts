import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createMemoryHistory, type Router } from 'vue-router'
import { boardOrigin, chatOrigin, forgetChatOrigin, rememberBoardOrigin } from './addresses'
import { createBackFallback } from './backFallback'
import { createAppRouter } from './index'
import { installRouteHooks } from './routeHooks'
import { afterTransition } from './transitionGate'

// These tests are about the hooks; loading the real screens' chunks would only race the timeouts.
vi.mock('./screenLoaders', async (importOriginal) => ({
  ...(await importOriginal<typeof import('./screenLoaders')>()),
  screenLoader: () => () => Promise.resolve({ render: () => null }),
}))

const DM = '0f9b2c1e-3a4d-4e5f-8a9b-0c1d2e3f4a5b'

let router: Router

beforeEach(() => {
  router = createAppRouter({ isLoggedIn: () => true, rememberRedirect: () => undefined }, createMemoryHistory())
  installRouteHooks(router)
})

afterEach(() => {
  forgetChatOrigin()
  rememberBoardOrigin('')
  vi.useRealTimers()
})

async function visit(...paths: string[]) {
  for (const path of paths) await router.push(path)
}

describe('route hooks', () => {
  it.each([
    [['/inbox', '/chats/c1'], '/inbox', '/board'],
    [['/dm', `/dm/${DM}`], '/dm', '/board'],
    [['/search', '/chats/c1'], '/home', '/board'],
    [['/inbox', '/board/b1'], '/home', '/inbox'],
    [['/inbox', '/board/b1', '/board/b2'], '/home', '/inbox'],
    [['/files', '/board/b1'], '/home', '/files'],
    [['/inbox', '/chats/c1', '/board/b1'], '/inbox', '/board'],
  ])('after %j the chat origin is %s and the board origin %s', async (paths, chat, board) => {
    await visit(...paths)
    expect([chatOrigin(false), boardOrigin()]).toEqual([chat, board])
  })

  it('holds the transition gate for 400 ms after a forward navigation', async () => {
    await visit('/home')
    vi.useFakeTimers()
    await router.push('/chats/c1')
    let done = false
    void afterTransition().then(() => (done = true))
    await vi.advanceTimersByTimeAsync(399)
    expect(done).toBe(false)
    await vi.advanceTimersByTimeAsync(1)
    expect(done).toBe(true)
  })
})

describe('back fallback', () => {
  const showPressBackAgain = vi.fn()
  let clock = 0
  const fallback = () =>
    createBackFallback({
      router,
      activeChannelPath: () => '/chats/active',
      activeChannelIsDirect: () => false,
      showPressBackAgain,
      now: () => clock,
    })

  it.each([
    [['/chats/c1', '/chat/thread/r1'], '/chats/active'],
    [['/inbox', '/board/b1'], '/inbox'],
    [['/inbox', '/chats/c1'], '/inbox'],
    [[`/dm/${DM}`], '/dm'],
    [['/settings/members/7'], '/settings/members'],
    [['/account/photo'], '/account'],
    [['/dm/search'], '/dm'],
  ])('from %j goes to %s', async (paths, target) => {
    await visit(...paths)
    await fallback()()
    expect(router.currentRoute.value.fullPath).toBe(target)
  })

  it('at a root shows the hint and stays put on a second press', async () => {
    await visit('/home')
    const back = fallback()
    clock = 1000
    await back()
    clock = 1500
    await back()
    clock = 5000
    await back()
    expect(showPressBackAgain).toHaveBeenCalledTimes(2)
    expect(router.currentRoute.value.path).toBe('/home')
  })
})
