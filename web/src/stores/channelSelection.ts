// Which channel is open and which one the files view shows, restored per team and user.
import { parseStoredList } from '@/services/storage/keyValueStore'
import { storageKeys } from '@/services/storage/storageKeys'
import type { ChannelContext } from './channelContext'
import { channelRejection, isCachedChannel, normalizeChannel } from './channelRecords'
import { dropPref, readPref, signedInUserId, writePref, type Json } from './storeSupport'

export function channelSelection(ctx: ChannelContext) {
  /** A selection the user may no longer open falls back to the default channel, which is stored. */
  function checkSelection(team: string, which: 'active' | 'files'): void {
    const selected = which === 'active' ? ctx.activeChannelId : ctx.filesChannelId
    if (!selected.value || ctx.isMemberOf(selected.value)) return
    selected.value = ctx.defaultChannelId.value
    const user = signedInUserId()
    if (!user) return
    const key = which === 'active' ? storageKeys.activeChannel(team, user) : storageKeys.filesChannel(team, user)
    void (selected.value ? writePref(key, selected.value) : dropPref(key))
  }

  async function restoreOffline(team: string): Promise<void> {
    if (ctx.ready.value || !team) return
    const user = signedInUserId()
    if (!user) return
    const ticket = ctx.answers.begin()
    const [storedList, storedActive] = await Promise.all([
      readPref(storageKeys.channels(team, user)),
      readPref(storageKeys.activeChannel(team, user)),
    ])
    if (!ctx.fresh(ticket, team) || ctx.ready.value) return
    if (ctx.channels.value.length === 0) {
      const cached = parseStoredList(storedList)
        .filter((c) => isCachedChannel(c) && !channelRejection(c, team))
        .map((c) => normalizeChannel(c as Json))
      if (cached.length > 0) {
        ctx.channels.value = cached
        await ctx.refreshUnread(team, ticket)
        if (!ctx.fresh(ticket, team)) return
      }
    }
    if (ctx.activeChannelId.value || ctx.draftPeer.value) return
    const stored = storedActive ?? ''
    if (ctx.channels.value.length === 0) ctx.activeChannelId.value = stored
    else ctx.activeChannelId.value = stored && ctx.isMemberOf(stored) ? stored : ctx.defaultChannelId.value
  }

  async function restoreActive(team: string): Promise<void> {
    const user = signedInUserId()
    if (ctx.draftPeer.value || !team || !user) return
    const ticket = ctx.answers.begin()
    const stored = (await readPref(storageKeys.activeChannel(team, user))) ?? ''
    if (!ctx.fresh(ticket, team) || ctx.draftPeer.value) return
    const chosen = stored && ctx.isMemberOf(stored) ? stored : ctx.defaultChannelId.value
    if (chosen) ctx.activeChannelId.value = chosen
  }

  async function switchChannel(team: string, id: string): Promise<void> {
    if (!id || id === ctx.activeChannelId.value) return
    ctx.draftPeer.value = null
    ctx.activeChannelId.value = id
    const user = signedInUserId()
    if (user && team) await writePref(storageKeys.activeChannel(team, user), id)
  }

  async function restoreFilesChannel(team: string): Promise<void> {
    const user = signedInUserId()
    if (ctx.filesChannelId.value || !team || !user) return
    const ticket = ctx.answers.begin()
    const stored = (await readPref(storageKeys.filesChannel(team, user))) ?? ''
    if (!ctx.fresh(ticket, team) || ctx.filesChannelId.value) return
    if (ctx.channels.value.length === 0) ctx.filesChannelId.value = stored
    else ctx.filesChannelId.value = stored && ctx.isMemberOf(stored) ? stored : ctx.defaultChannelId.value
  }

  async function setFilesChannel(team: string, id: string): Promise<void> {
    if (!id || id === ctx.filesChannelId.value) return
    ctx.filesChannelId.value = id
    const user = signedInUserId()
    if (user && team) await writePref(storageKeys.filesChannel(team, user), id)
  }

  return { checkSelection, restoreOffline, restoreActive, switchChannel, restoreFilesChannel, setFilesChannel }
}
