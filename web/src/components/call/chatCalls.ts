// What a conversation screen needs of calls: whether it can call, the channel's live call, and the
// actions of its header, banner and call-log rows.
import { computed, type Ref } from 'vue'
import { callsAvailable } from '@/services/call/legChoice'
import { useCallStore } from '@/stores/call/callStore'

interface Peer {
  id: string
  display_name: string
  avatar_url?: string | null
}

export function chatCalls(channelId: Ref<string>, direct: Ref<boolean>, callable: Ref<boolean>, peer: Ref<Peer | null>) {
  const call = useCallStore()
  const canCall = computed(() => callable.value && callsAvailable())
  const live = computed(() => (direct.value ? null : (call.liveCalls[channelId.value] ?? null)))
  const liveCall = computed(() => !!live.value && !(call.inCall && call.call?.id === live.value.id))

  function start(kind: 'audio' | 'video' = 'audio'): void {
    if (!canCall.value || !channelId.value) return
    const person = peer.value
    if (direct.value && person) void call.startDirect(channelId.value, { id: person.id, display_name: person.display_name, avatar_url: person.avatar_url ?? null }, kind)
    else if (!direct.value) void call.startGroup(channelId.value, kind)
  }

  function join(): void {
    if (live.value) void call.join(live.value.id, false, false, channelId.value)
  }

  return { canCall, liveCall, start, join, refresh: () => channelId.value && !direct.value && call.refreshLive(channelId.value) }
}
