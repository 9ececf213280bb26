import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { h, ref } from 'vue'
import { createMemoryHistory, createRouter, type Router } from 'vue-router'
import { createAppI18n } from '@/i18n'
import { buildRoutes } from '@/router'
import { clearPrefs, getPref } from '@/services/storage/keyValueStore'
import DesktopShell from './DesktopShell.vue'
import MainPane from './MainPane.vue'
import { sidebarCollapsed } from './sidebarState'
import { plugTeamPorts, teamPorts, type TeamPorts } from './teamPorts'

// The shell, not the screens: each tab's list view stands in as an empty one, as before screens existed.
vi.mock('@/router/screenLoaders', async (importOriginal) => ({
  ...(await importOriginal<typeof import('@/router/screenLoaders')>()),
  screenLoader: () => () => Promise.resolve({ render: () => null }),
}))

const C = '0f9b2c1e-3a4d-4e5f-8a9b-0c1d2e3f4a5b'
const R = '2f9b2c1e-3a4d-4e5f-8a9b-0c1d2e3f4a5b'
const original: TeamPorts = { ...teamPorts }
const team = ref('t1')

let router: Router
let wrapper: VueWrapper

async function mountShell(path: string) {
  setActivePinia(createPinia())
  router = createRouter({ history: createMemoryHistory(), routes: buildRoutes() })
  await router.push(path)
  wrapper = mount({ render: () => h(DesktopShell, null, { default: () => h(MainPane) }) }, {
    global: { plugins: [router, createAppI18n()] },
    attachTo: document.body,
  })
  await flushPromises()
}

const rail = (path: string) => wrapper.find(`[data-testid="rail-item"][data-path="${path}"]`)
const current = () => router.currentRoute.value.fullPath

beforeEach(async () => {
  await clearPrefs()
  sidebarCollapsed.value = false
  team.value = 't1'
  plugTeamPorts({
    currentTeamId: () => team.value,
    teamName: () => (team.value === 't1' ? 'harbour crew' : 'Field Ops'),
    workspaces: () => [
      { id: 't1', name: 'harbour crew', unread: 0 },
      { id: 't2', name: 'Field Ops', unread: 4 },
    ],
    otherUnread: () => 4,
    tabBadges: () => ({ '/home': 3, '/dm': 0, '/inbox': 120 }),
    switchTo: vi.fn(async (id: string) => void (team.value = id)),
  })
})

afterEach(() => {
  wrapper?.unmount()
  plugTeamPorts(original)
})

describe('desktop shell', () => {
  it('shows the team tile, the destinations with their badges and the placeholder', async () => {
    await mountShell('/home')
    expect(wrapper.get('[data-testid="rail-workspace"]').text()).toContain('H')
    expect(wrapper.find('[data-testid="rail-workspace-caret"]').exists()).toBe(true)
    expect(wrapper.findAll('[data-testid="rail-item"]').map((item) => item.attributes('data-path'))).toEqual(['/home', '/dm', '/inbox', '/board', '/files', '/account'])
    expect(rail('/home').attributes('aria-current')).toBe('page')
    expect(rail('/home').text()).toContain('3')
    expect(rail('/inbox').text()).toContain('99+')
    expect(wrapper.get('[data-testid="desktop-main"]').text()).toContain('No conversation selected')
  })

  it('"You" lands on the settings; "You" again does nothing', async () => {
    await mountShell('/home')
    await rail('/account').trigger('click')
    await flushPromises()
    expect(current()).toBe('/settings')
    expect(rail('/account').attributes('aria-current')).toBe('page')
    const push = vi.spyOn(router, 'push')
    await rail('/account').trigger('click')
    expect(push).not.toHaveBeenCalled()
  })

  it('with a chat open, Home keeps it and Inbox shows the inbox and the placeholder', async () => {
    await mountShell('/home')
    await router.push(`/chats/${C}`)
    await flushPromises()
    await rail('/home').trigger('click')
    await flushPromises()
    expect(current()).toBe(`/chats/${C}`)
    await rail('/inbox').trigger('click')
    await flushPromises()
    expect(current()).toBe('/inbox')
    expect(wrapper.get('[data-testid="desktop-main"]').text()).toContain('No conversation selected')
  })

  it('shows the board placeholder on the boards tab and no sidebar on files', async () => {
    await mountShell('/board')
    expect(wrapper.get('[data-testid="desktop-main"]').text()).toContain('No board selected')
    await rail('/files').trigger('click')
    await flushPromises()
    expect(wrapper.find('[data-testid="sidebar-column"]').exists()).toBe(false)
  })

  it('Ctrl+B collapses only outside text fields; a rail click expands again', async () => {
    await mountShell('/home')
    const input = document.createElement('textarea')
    document.body.appendChild(input)
    const inField = new KeyboardEvent('keydown', { key: 'b', ctrlKey: true, bubbles: true, cancelable: true })
    input.dispatchEvent(inField)
    expect([sidebarCollapsed.value, inField.defaultPrevented]).toEqual([false, false])
    const elsewhere = new KeyboardEvent('keydown', { key: 'b', ctrlKey: true, bubbles: true, cancelable: true })
    document.body.dispatchEvent(elsewhere)
    await flushPromises()
    expect([sidebarCollapsed.value, elsewhere.defaultPrevented]).toEqual([true, true])
    expect(await getPref('sidebar_collapsed')).toBe('true')
    expect(wrapper.get('[data-testid="rail-sidebar-toggle"]').attributes('aria-pressed')).toBe('true')
    await rail('/dm').trigger('click')
    await flushPromises()
    expect([sidebarCollapsed.value, current()]).toEqual([false, '/dm'])
    input.remove()
  })

  it('switching workspace from a thread replaces the route with the list tab', async () => {
    await mountShell('/dm')
    await router.push(`/chat/thread/${R}?channel=${C}`)
    await wrapper.get('[data-testid="rail-workspace"]').trigger('click')
    await flushPromises()
    const rows = document.querySelectorAll<HTMLElement>('[data-testid="workspace-row"]')
    expect([...rows].map((row) => [row.dataset.teamId, row.getAttribute('aria-current')])).toEqual([['t1', 'true'], ['t2', null]])
    rows[1].click()
    await flushPromises()
    expect([team.value, current()]).toEqual(['t2', '/dm'])
  })

  it('a single workspace without a name is a plain tile of "Team"', async () => {
    plugTeamPorts({ workspaces: () => [{ id: 't1', name: '' }], teamName: () => '' })
    await mountShell('/home')
    const tile = wrapper.get('[data-testid="rail-workspace"]')
    expect([tile.element.tagName, tile.text(), tile.attributes('title'), wrapper.find('[data-testid="rail-workspace-caret"]').exists()]).toEqual(['DIV', 'T', 'Team', false])
  })
})
