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

/** The fields an edit changed, with the values they had before it. */
function fieldsOf(record: Channel, keys: readonly string[]): Partial<Channel> {
  return Object.fromEntries(keys.map((k) => [k, record[k]])) as Partial<Channel>
}

export function channelChanges(ctx: ChannelContext) {
  const { channels, membersByChannel, byId, replace, storeList } = ctx
  // Fields of a channel that an optimistic edit still holds: an answer to another edit leaves them be.
  const claimed = new Map<string, Map<string, number>>()

  function claim(id: string, keys: readonly string[], by: 1 | -1): void {
    const fields = claimed.get(id) ?? new Map<string, number>()
    for (const k of keys) {
      const n = (fields.get(k) ?? 0) + by
      if (n > 0) fields.set(k, n)
      else fields.delete(k)
    }
    if (fields.size) claimed.set(id, fields)
    else claimed.delete(id)
  }

  /**
   * Shows `edit`'s fields at once and runs `request`. A refusal puts back only those fields, so an
   * edit of the same channel that went through meanwhile stays; an answer keeps the fields that other
   * edits still wait on.
   */
  async function optimistic(team: string, id: string, edit: (c: Channel) => Partial<Channel>, request: () => Promise<unknown>) {
    const held = byId(id)
    if (!held) return
    const ticket = ctx.answers.begin()
    const changes = edit(held)
    const keys = Object.keys(changes)
    const before = fieldsOf(held, keys)
    replace(id, { ...held, ...changes })
    claim(id, keys, 1)
    try {
      const answer = await request()
      claim(id, keys, -1)
      const now = byId(id)
      if (ctx.fresh(ticket, team) && now) {
        const pending = [...(claimed.get(id)?.keys() ?? [])]
        replace(id, { ...normalizeChannel(channelOfAnswer(answer)), ...fieldsOf(now, pending) })
      }
    } catch (error) {
      claim(id, keys, -1)
      const now = byId(id)
      if (ctx.fresh(ticket, team) && now) replace(id, { ...now, ...before })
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
      () => ({
        pinned_at: flag ? new Date().toISOString() : null,
        pin_position: flag ? nextPinPosition(channels.value) : null,
      }),
      () => (flag ? apiPut : apiDelete)(`${channelPath(team, id)}/pin`),
    )

  const setDirectHidden = (team: string, id: string, flag: boolean) =>
    optimistic(
      team,
      id,
      () => ({ hidden_at: flag ? new Date().toISOString() : null }),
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
    await ctx.dropLeftChannel(team, id)
  }

  /** The count is the service's list when one came back, never a local guess. */
  async function takeMembers(team: string, channel: string, request: Promise<unknown>) {
    const ticket = ctx.answers.begin()
    const answer = await request
    if (!ctx.fresh(ticket, team)) return
    const list = membersOfAnswer(answer)
    membersByChannel.value[channel] = list
    setMemberCount(team, channel, list.length)
  }

  function setMemberCount(team: string, channel: string, count: number): void {
    const c = byId(channel)
    if (!c || c.member_count === count) return
    replace(channel, { ...c, member_count: Math.max(0, count) })
    void storeList(team)
  }

  const loadMembers = (team: string, channel: string) =>
    takeMembers(team, channel, apiGet(`${channelPath(team, channel)}/members`))
  const addMember = (team: string, channel: string, user: string) =>
    takeMembers(team, channel, apiPost(`${channelPath(team, channel)}/members`, { user_id: user }))
  const setMemberRole = (team: string, channel: string, user: string, role: string) =>
    takeMembers(team, channel, apiPatch(`${channelPath(team, channel)}/members/${encodeURIComponent(user)}`, { role }))

  async function removeMember(team: string, channel: string, user: string): Promise<void> {
    const ticket = ctx.answers.begin()
    await apiDelete(`${channelPath(team, channel)}/members/${encodeURIComponent(user)}`)
    if (!ctx.fresh(ticket, team)) return
    if (user === signedInUserId()) {
      await ctx.dropLeftChannel(team, channel)
      return
    }
    // A member already gone from the held list (removed twice) does not lower the count again.
    const held = membersByChannel.value[channel]
    if (held && !held.some((m) => m.user_id === user)) return
    if (held) membersByChannel.value[channel] = held.filter((m) => m.user_id !== user)
    setMemberCount(team, channel, (byId(channel)?.member_count ?? 0) - 1)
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
