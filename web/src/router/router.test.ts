import { beforeEach, describe, expect, it } from 'vitest'
import { createMemoryHistory } from 'vue-router'
import { createAppRouter } from './index'
import { routeTable, type ScreenName } from './routeTable'
import { screenLoader, screenPath } from './screenLoaders'
import { routePattern } from './routeTree'
import { P } from './routePatterns'

const ID = '0f9b2c1e-3a4d-4e5f-8a9b-0c1d2e3f4a5b'

let signedIn = false
let remembered: string[] = []

function makeRouter() {
  return createAppRouter(
    { isLoggedIn: () => signedIn, rememberRedirect: (path) => remembered.push(path) },
    createMemoryHistory(),
  )
}

beforeEach(() => {
  signedIn = false
  remembered = []
})

describe('route table', () => {
  it('has twenty routes', () => {
    expect(routeTable).toHaveLength(20)
  })

  it.each([
    [`/dm/${ID}`, P.dmChat],
    [`/dm/${ID.toUpperCase()}`, P.dmChat],
    [`/dm/${ID.slice(1)}`, null],
    ['/dm/new/u1', P.dmDraft],
    ['/dm/search', P.dmSearch],
    ['/chats', P.chat],
    ['/chats/abc', P.chat],
    ['/chat/thread/r', P.thread],
    ['/settings/members/7', P.memberDetails],
    ['/board/b1?card=c', P.boardDetail],
    ['/chatsroom', null],
  ])('%s matches %s', (path, pattern) => {
    const resolved = makeRouter().resolve(path)
    expect(resolved.matched.length ? routePattern(resolved) : null).toBe(pattern)
  })
})

describe('sign-in guard', () => {
  it.each([
    [false, '/home', '/', ['/home']],
    [false, '/board/b1?card=c9', '/', ['/board/b1?card=c9']],
    [false, '/settings/members/4', '/', ['/settings/members/4']],
    [false, '/chat/thread/r?channel=c', '/', ['/chat/thread/r?channel=c']],
    [false, '/chatsroom', '/chatsroom', []],
    [false, '/', '/', []],
    [true, '/', '/home', []],
    [true, '/inbox', '/inbox', []],
  ])('signed in=%s, %s lands on %s', async (loggedIn, path, landing, redirects) => {
    signedIn = loggedIn
    const router = makeRouter()
    await router.push(path).catch(() => undefined)
    expect(router.currentRoute.value.path).toBe(landing)
    expect(remembered).toEqual(redirects)
    // The first landing on "/" loads the real sign-in screen, which takes seconds on a busy machine.
  }, 20_000)
})

describe('screen seam', () => {
  it('every route has its screen written', () => {
    expect(routeTable.filter((entry) => !screenPath(entry.screen)).map((entry) => entry.path)).toEqual([])
  })

  it('a screen not written yet resolves to a component that renders nothing', async () => {
    const component = (await screenLoader('NotWrittenView' as ScreenName)()) as { name?: string; render?: () => unknown }
    expect([component.name, component.render?.()]).toEqual(['ScreenNotBuiltYet', null])
  })
})
