// The details panels of a conversation screen: the header's info opens the channel's or the peer's
// details, and a click on a sender, an avatar or a mention opens that person's profile.
import { reactive, ref, shallowRef, watch } from 'vue'
import { useI18n } from 'vue-i18n'
import { useRouter } from 'vue-router'
import type { Person } from '@/components/details/detailsRules'
import { notify } from '@/components/shell/toast'
import { draftDirectPath } from '@/router/addresses'
import { isNetworkError } from '@/services/api'
import { isWideLayout } from '@/services/platform/wideLayout'
import { useChannelsStore } from '@/stores/channels'
import { useMembersStore } from '@/stores/members'
import { useWorkspacesStore } from '@/stores/workspaces'
import { removedSenderProfile, type SenderFacts } from './removedSenderProfile'

export function memberFlow(options: { messages: () => readonly SenderFacts[] }) {
  const { t } = useI18n()
  const router = useRouter()
  const channels = useChannelsStore()
  const members = useMembersStore()
  const workspaces = useWorkspacesStore()

  const channelOpen = ref(false)
  const directOpen = ref(false)
  /** The panels are built when first opened, so the screen itself loads without them. */
  const built = reactive({ channel: false, direct: false })
  watch(channelOpen, (open) => open && (built.channel = true))
  watch(directOpen, (open) => open && (built.direct = true))
  /** The person of the direct panel; none shows the peer of the open conversation. */
  const person = shallowRef<Person | null>(null)

  const directPeer = () => channels.draftPeer ?? (channels.active?.kind === 'direct' ? (channels.active.peer ?? null) : null)

  function openDirect(who: Person | null) {
    person.value = who
    directOpen.value = true
  }

  function openInfo() {
    if (directPeer()) openDirect(null)
    else if (channels.active) channelOpen.value = true
  }

  async function openMember(userId: string) {
    if (isWideLayout()) channelOpen.value = false
    if (!userId) return
    if (directPeer()?.id === userId) return openDirect(null)
    const team = workspaces.currentId
    const find = () => members.roster.find((m) => m.id === userId)
    if (!find() && team) await members.loadRoster(team, true)
    const found = find()
    if (found) return openDirect(found as Person)
    const removed = removedSenderProfile(userId, options.messages())
    if (removed) openDirect(removed)
    else notify(t('chat.memberUnavailable'), 'error')
  }

  async function chatWith(who: Person) {
    const team = workspaces.currentId
    try {
      const id = await channels.enterDirect(team, {
        id: who.id,
        display_name: who.display_name,
        avatar_url: who.avatar_url ?? null,
        is_active: who.is_active !== false,
      })
      await router.push(id ? channels.pathFor(id) : draftDirectPath(who.id))
    } catch (error) {
      console.warn('[chat] could not open the conversation', error)
      notify(t(isNetworkError(error) ? 'errors.offline' : 'dm.openFailed'), 'error')
    }
  }

  /** Leaving or deleting the channel from its panel leaves nothing to show. */
  function afterChannelClose() {
    if (!channels.activeChannelId && !channels.isDraftDirect) void router.replace('/home')
  }

  function closeAll() {
    channelOpen.value = false
    directOpen.value = false
  }

  return { channelOpen, directOpen, built, person, openInfo, openMember, chatWith, afterChannelClose, closeAll }
}
