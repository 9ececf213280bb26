// The channel operations of the service. Pin, hide, pin order and notification level change the
// record at once and put the old one back exactly when the service refuses.
import { apiDelete, apiGet, apiPatch, apiPost, apiPut } from '@/services/api'
import type { ChannelContext } from './channelContext'
import { nextPinPosition } from './channelLists'
import { normalizeChannel, NOTIFY_LEVELS, type Channel, type ChannelMember, type NotifyLevel } from './channelRecords'
import { channelPath, isRecord, signedInUserId, teamPath, type Json } from './storeSupport'

function channelOfAnswer(answer: unknown): Json {
  if (isRecord(answer) && isRecord(answer.channel)) return answer.channel
  throw new Error('the service answered without a channel')
}

function membersOfAnswer(answer: unknown): ChannelMember[] {
  return isRecord(answer) && Array.isArray(answer.members) ? (answer.members.filter(isRecord) as unknown as ChannelMember[]) : []
}

export function channelChanges(ctx: ChannelContext) {
  const { channels, membersByChannel, byId, replace, storeList } = ctx

  /** Applies `optimistic`, runs `request`, and on failure puts the held record back and stores it. */
  async function optimistic(team: string, id: string, edit: (c: Channel) => Channel, request: () => Promise<unknown>) {
    const held = byId(id)
    if (!held) return
    const ticket = ctx.answers.begin()
    replace(id, edit(held))
    try {
      const answer = await request()
      if (ctx.fresh(ticket, team)) replace(id, normalizeChannel(channelOfAnswer(answer)))
    } catch (error) {
      if (ctx.fresh(ticket, team) && byId(id)) replace(id, held)
      throw error
    } finally {
      if (ctx.fresh(ticket, team)) void storeList(team)
    }
  }

  async function createChannel(team: string, name: string, description: string): Promise<Channel> {
    const ticket = ctx.answers.begin()
    const answer = await apiPost(`${teamPath(team)}/channels`, { name, description })
    const channel = channelOfAnswer(answer) as Channel
    if (ctx.fresh(ticket, team)) channels.value = [...channels.value, channel]
    return channel
  }

  async function updateChannel(team: string, id: string, fields: Json): Promise<Channel> {
    const ticket = ctx.answers.begin()
    const channel = channelOfAnswer(await apiPatch(channelPath(team, id), fields)) as Channel
    if (!ctx.fresh(ticket, team)) return channel
    replace(id, channel)
    if (channel.is_archived) await ctx.switchToDefaultIfActive(team, id)
    return channel
  }

  const setPinned = (team: string, id: string, flag: boolean) =>
    optimistic(
      team,
      id,
      (c) => ({
        ...c,
        pinned_at: flag ? new Date().toISOString() : null,
        pin_position: flag ? nextPinPosition(channels.value) : null,
      }),
      () => (flag ? apiPut : apiDelete)(`${channelPath(team, id)}/pin`),
    )

  const setDirectHidden = (team: string, id: string, flag: boolean) =>
    optimistic(
      team,
      id,
      (c) => ({ ...c, hidden_at: flag ? new Date().toISOString() : null }),
      () => (flag ? apiPut : apiDelete)(`${channelPath(team, id)}/hide`),
    )

  async function reorderPinned(team: string, ids: string[]): Promise<void> {
    const ticket = ctx.answers.begin()
    const old = new Map<string, number | null>()
    const position = new Map(ids.map((id, index) => [id, index]))
    channels.value = channels.value.map((c) => {
      if (!position.has(c.id)) return c
      old.set(c.id, c.pin_position)
      return { ...c, pin_position: position.get(c.id)! }
    })
    void storeList(team)
    try {
      await apiPut(`${teamPath(team)}/pinned-channels/order`, { channel_ids: ids })
    } catch (error) {
      if (ctx.fresh(ticket, team)) {
        channels.value = channels.value.map((c) => (old.has(c.id) ? { ...c, pin_position: old.get(c.id)! } : c))
        void storeList(team)
      }
      throw error
    }
  }

  async function setNotifyLevel(team: string, id: string, level: NotifyLevel): Promise<void> {
    const held = byId(id)
    if (!held || held.notify_level === level) return
    const ticket = ctx.answers.begin()
    const setLevel = (next: NotifyLevel) => {
      const c = byId(id)
      if (c) replace(id, { ...c, notify_level: next })
    }
    setLevel(level)
    try {
      const answer = await apiPut(`${channelPath(team, id)}/notify`, { notify_level: level })
      const taken = isRecord(answer) && NOTIFY_LEVELS.includes(answer.notify_level as NotifyLevel) ? (answer.notify_level as NotifyLevel) : level
      if (ctx.fresh(ticket, team)) setLevel(taken)
    } catch (error) {
      if (ctx.fresh(ticket, team)) setLevel(held.notify_level ?? 'all')
      throw error
    } finally {
      if (ctx.fresh(ticket, team)) void storeList(team)
    }
  }

  async function deleteChannel(team: string, id: string): Promise<void> {
    const ticket = ctx.answers.begin()
    await apiDelete(channelPath(team, id))
    if (!ctx.fresh(ticket, team)) return
    ctx.forgetChannel(id)
    await ctx.switchToDefaultIfActive(team, id)
  }

  async function takeMembers(team: string, channel: string, request: Promise<unknown>, countChange = 0) {
    const ticket = ctx.answers.begin()
    const answer = await request
    if (!ctx.fresh(ticket, team)) return
    membersByChannel.value[channel] = membersOfAnswer(answer)
    if (countChange) changeMemberCount(team, channel, countChange)
  }

  function changeMemberCount(team: string, channel: string, by: number): void {
    const c = byId(channel)
    if (!c) return
    replace(channel, { ...c, member_count: Math.max(0, (c.member_count ?? 0) + by) })
    void storeList(team)
  }

  const loadMembers = (team: string, channel: string) =>
    takeMembers(team, channel, apiGet(`${channelPath(team, channel)}/members`))
  const addMember = (team: string, channel: string, user: string) =>
    takeMembers(team, channel, apiPost(`${channelPath(team, channel)}/members`, { user_id: user }), 1)
  const setMemberRole = (team: string, channel: string, user: string, role: string) =>
    takeMembers(team, channel, apiPatch(`${channelPath(team, channel)}/members/${encodeURIComponent(user)}`, { role }))

  async function removeMember(team: string, channel: string, user: string): Promise<void> {
    const ticket = ctx.answers.begin()
    await apiDelete(`${channelPath(team, channel)}/members/${encodeURIComponent(user)}`)
    if (!ctx.fresh(ticket, team)) return
    const held = membersByChannel.value[channel]
    if (held) membersByChannel.value[channel] = held.filter((m) => m.user_id !== user)
    changeMemberCount(team, channel, -1)
    if (user === signedInUserId()) {
      ctx.forgetChannel(channel)
      void storeList(team)
      await ctx.switchToDefaultIfActive(team, channel)
    }
  }

  return {
    createChannel,
    updateChannel,
    setPinned,
    setDirectHidden,
    reorderPinned,
    setNotifyLevel,
    deleteChannel,
    loadMembers,
    addMember,
    setMemberRole,
    removeMember,
  }
}
