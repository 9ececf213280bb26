import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { Router } from 'vue-router'
import { addressOnlyRouter } from '@/router/testing/addressOnlyRoutes'
import { isOpeningTarget, openTarget } from './openTarget'
import type { TeamPorts } from './teamPorts'

const C = '0f9b2c1e-3a4d-4e5f-8a9b-0c1d2e3f4a5b'
const D = '1f9b2c1e-3a4d-4e5f-8a9b-0c1d2e3f4a5b'
const R = '2f9b2c1e-3a4d-4e5f-8a9b-0c1d2e3f4a5b'
const M = '3f9b2c1e-3a4d-4e5f-8a9b-0c1d2e3f4a5b'

function ports(current = 't1') {
  const state = { current, loaded: false, order: [] as string[] }
  const impl = {
    currentTeamId: () => state.current,
    hasTeam: (id: string) => ['t1', 't2'].includes(id),
    workspacesLoaded: () => state.loaded,
    loadWorkspaces: vi.fn(async () => {
      state.order.push('load')
      state.loaded = true
    }),
    switchTo: vi.fn(async (id: string) => {
      await Promise.resolve()
      state.order.push(`switch:${id}`)
      state.current = id
    }),
    switchChannel: vi.fn((team: string, id: string) => void state.order.push(`channel:${team}:${id}`)),
    channelIsDirect: (id: string) => (id === D ? true : id === C ? false : null),
  } satisfies Partial<TeamPorts>
  return { state, impl }
}

let router: Router

beforeEach(async () => {
  router = addressOnlyRouter()
  await router.push('/home')
  vi.spyOn(console, 'warn').mockImplementation(() => undefined)
})
afterEach(() => vi.restoreAllMocks())

describe('opening a notification or banner target', () => {
  it.each([
    ['a channel message of the current team', { channelId: C, messageId: M }, `/chats/${C}?message=${M}`, ['channel:t1:' + C]],
    ['a direct message, kind from the channels store', { channelId: D, messageId: M }, `/dm/${D}?message=${M}`, ['channel:t1:' + D]],
    ['a thread reply', { channelId: C, messageId: M, threadRootId: R }, `/chat/thread/${R}?channel=${C}&message=${M}`, []],
    ['a reaction without a message id', { channelId: C }, `/chats/${C}`, ['channel:t1:' + C]],
    ['another team: loads the list, switches, then the channel', { teamId: 't2', isDirect: true, channelId: D, messageId: M }, `/dm/${D}?message=${M}`, ['load', 'switch:t2', 'channel:t2:' + D]],
    ['another team thread', { teamId: 't2', isDirect: false, channelId: C, threadRootId: R }, `/chat/thread/${R}?channel=${C}`, ['load', 'switch:t2']],
    ['a team the user left: stays in the current team', { teamId: 't9', isDirect: false, channelId: C, messageId: M }, `/chats/${C}?message=${M}`, ['load', 'channel:t1:' + C]],
    ['the incoming call target does nothing', {}, '/home', []],
  ])('%s', async (_name, target, path, order) => {
    const { state, impl } = ports()
    await openTarget(target, impl as unknown as TeamPorts, router)
    expect(router.currentRoute.value.fullPath).toBe(path)
    expect(state.order).toEqual(order)
  })

  it('does not navigate when already there', async () => {
    await router.push(`/chats/${C}?message=${M}`)
    const push = vi.spyOn(router, 'push')
    await openTarget({ channelId: C, messageId: M }, ports().impl as unknown as TeamPorts, router)
    expect(push).not.toHaveBeenCalled()
  })

  it('is marked as under way until the navigation is done', async () => {
    const seen: boolean[] = []
    const { impl } = ports()
    impl.switchTo.mockImplementation(async () => void seen.push(isOpeningTarget()))
    await openTarget({ teamId: 't2', channelId: C }, impl as unknown as TeamPorts, router)
    expect([seen, isOpeningTarget()]).toEqual([[true], false])
  })
})
