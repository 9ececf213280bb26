import { afterEach, describe, expect, it } from 'vitest'
import { enableAutoUnmount, mount } from '@vue/test-utils'
import { createAppI18n } from '@/i18n'
import Avatar from '@/components/ui/Avatar.vue'
import ChatHeader from './ChatHeader.vue'

enableAutoUnmount(afterEach)

const global = { plugins: [createAppI18n()] }
const header = (props: Record<string, unknown>) => mount(ChatHeader, { props: { teamName: 'Acme', ...props }, global })

describe('ChatHeader', () => {
  it.each([
    ['an online peer', false, 'Online', true, false],
    ['a removed peer, online elsewhere', true, 'Deleted account', false, true],
  ])('%s: status, online dot and dimming', (_n, peerRemoved, status, dot, dimmed) => {
    const w = header({ direct: true, channelName: 'dm', peerName: 'Bo', peerOnline: true, peerRemoved })
    expect(w.find('[data-testid="chat-header-status"]').text()).toBe(status)
    expect(w.find('[data-testid="chat-header-title"]').attributes('aria-label')).toBe('View profile')
    const avatar = w.findComponent(Avatar)
    expect([avatar.props('online'), avatar.props('dimmed')]).toEqual([dot, dimmed])
    expect(avatar.find('.sr-only').exists() && avatar.find('.sr-only').text() === 'Online').toBe(dot)
  })

  it.each([
    ['connecting, name unknown', { connection: 'connecting' }, 'Connecting…', '0 members'],
    ['connecting, name known', { connection: 'connecting', channelName: 'general' }, 'general', 'Connecting…'],
    ['an archived channel', { channelName: 'old', memberCount: 1, archived: true }, 'old', '1 member · Archived'],
  ])('%s', (_n, props, heading, status) => {
    const w = header(props)
    expect(w.find('[data-testid="chat-header-heading"]').text()).toBe(heading)
    expect(w.find('[data-testid="chat-header-status"]').text()).toBe(status)
  })

  it('typing replaces the status line', () => {
    const w = header({ channelName: 'general', activity: [{ kind: 'typing', userName: 'Al' }] })
    expect(w.find('[data-testid="chat-activity"]').text()).toBe('Al is typing…')
    expect(w.find('[data-testid="chat-header-status"]').exists()).toBe(false)
  })

  it('a live call offers join, not call, and no menu; join waits for the connection', async () => {
    const w = header({ channelName: 'g', canCall: true, liveCall: true, connection: 'offline' })
    expect(w.find('[data-testid="chat-header-call"]').exists()).toBe(false)
    expect(w.find('[data-testid="chat-header-menu"]').exists()).toBe(false)
    expect(w.find('[data-testid="chat-header-join"]').attributes('disabled')).toBeDefined()
  })

  it('emits call with "audio", menu with its button, and info', async () => {
    const w = header({ channelName: 'g', canCall: true })
    await w.find('[data-testid="chat-header-call"]').trigger('click')
    await w.find('[data-testid="chat-header-menu"]').trigger('click')
    await w.find('[data-testid="chat-header-title"]').trigger('click')
    expect(w.emitted('call')).toEqual([['audio']])
    expect(w.emitted('menu')![0][0]).toBe(w.find('[data-testid="chat-header-menu"]').element)
    expect(w.emitted('info')).toHaveLength(1)
  })
})
