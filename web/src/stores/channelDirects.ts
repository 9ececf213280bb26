// Direct conversations: finding one, the draft of a new one and creating it with its first message,
// and the peer's name, picture and presence in the team.
import { apiPost } from '@/services/api'
import type { ChannelContext, DraftPeer } from './channelContext'
import { channelRejection, normalizeChannel, type Channel, type ChannelMember, type ChannelPeer } from './channelRecords'
import { withPeer } from './channelNotes'
import { isRecord, teamPath, type Json } from './storeSupport'

export function channelDirects(ctx: ChannelContext, switchChannel: (team: string, id: string) => Promise<void>) {
  function directByPeer(user: string): Channel | null {
    return ctx.channels.value.find((c) => c.kind === 'direct' && c.peer?.id === user) ?? null
  }

  async function findDirect(team: string, user: string): Promise<Channel | null> {
    const held = directByPeer(user)
    if (held || ctx.directsReady.value) return held
    await ctx.ensureDirects(team).catch(() => undefined)
    return directByPeer(user)
  }

  async function enterDirect(team: string, person: DraftPeer): Promise<string> {
    const existing = await findDirect(team, person.id)
    if (!existing) {
      startDirectDraft(person)
      return ''
    }
    ctx.draftPeer.value = null
    await switchChannel(team, existing.id).catch(() => undefined)
    return existing.id
  }

  function startDirectDraft(person: DraftPeer): void {
    ctx.draftPeer.value = { ...person }
    ctx.activeChannelId.value = ''
  }

  function clearDirectDraft(): void {
    ctx.draftPeer.value = null
  }

  async function ensureActiveChannel(): Promise<string> {
    const peer = ctx.draftPeer.value
    if (!peer) return ctx.activeChannelId.value
    const team = ctx.currentTeam()
    if (!team) return ''
    const ticket = ctx.answers.begin()
    const answer = await apiPost<{ channel?: unknown }>(`${teamPath(team)}/dms`, { user_id: peer.id })
    if (!ctx.fresh(ticket, team)) return ''
    const raw = isRecord(answer) ? answer.channel : null
    const why = channelRejection(raw, team)
    if (why) throw new Error(`[channels] the new conversation came back as ${why}`)
    const channel = normalizeChannel(raw as Json)
    ctx.channels.value = ctx.byId(channel.id)
      ? ctx.channels.value.map((c) => (c.id === channel.id ? channel : c))
      : [...ctx.channels.value, channel]
    ctx.draftPeer.value = null
    await switchChannel(team, channel.id)
    void ctx.storeList(team)
    return channel.id
  }

  function changePeers(user: string, edit: Partial<ChannelPeer>): void {
    let changed = false
    const next = ctx.channels.value.map((c) => {
      const updated = withPeer(c, user, edit)
      if (updated) changed = true
      return updated ?? c
    })
    if (ctx.draftPeer.value?.id === user) ctx.draftPeer.value = { ...ctx.draftPeer.value, ...edit }
    if (changed) {
      ctx.channels.value = next
      void ctx.storeList(ctx.currentTeam())
    }
  }

  function changeMemberEntries(user: string, edit: Partial<ChannelMember>): void {
    const lists = ctx.membersByChannel.value
    for (const [channel, members] of Object.entries(lists)) {
      if (members.some((m) => m.user_id === user)) {
        lists[channel] = members.map((m) => (m.user_id === user ? { ...m, ...edit } : m))
      }
    }
  }

  const markPeerRemoved = (user: string) => changePeers(user, { is_active: false })
  function setPeerAvatar(user: string, url: string | null): void {
    changePeers(user, { avatar_url: url })
    changeMemberEntries(user, { avatar_url: url })
  }
  function setPeerName(user: string, name: string): void {
    changePeers(user, { display_name: name })
    changeMemberEntries(user, { display_name: name })
  }

  return {
    directByPeer,
    findDirect,
    enterDirect,
    startDirectDraft,
    clearDirectDraft,
    ensureActiveChannel,
    markPeerRemoved,
    setPeerAvatar,
    setPeerName,
  }
}
