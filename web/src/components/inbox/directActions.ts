// The actions sheet of the direct lists: pin and moves as on the home tab, hide and unhide.
import { computed, ref, type Ref } from 'vue'
import { pinActions } from '@/components/home/pinActions'
import { useChannelsStore } from '@/stores/channels'
import type { Channel } from '@/stores/channelRecords'
import { useUnreadStore } from '@/stores/unread'

export function directActions(pinnedList: Ref<readonly Channel[]>) {
  const channels = useChannelsStore()
  const unread = useUnreadStore()
  const pins = pinActions(pinnedList)
  const sheetId = ref('')
  const sheetOpen = ref(false)
  const sheetChannel = computed(() => channels.byId(sheetId.value))
  const sheetIndex = computed(() => pinnedList.value.findIndex((c) => c.id === sheetId.value))

  function openSheet(id: string) {
    sheetId.value = id
    sheetOpen.value = true
  }

  // Hiding also marks the conversation read, so no badge waits behind it.
  const toggleHidden = (channel: Channel) =>
    pins.run(async (team) => {
      const hide = !channel.hidden_at
      await channels.setDirectHidden(team, channel.id, hide)
      if (hide) unread.markChannelRead(channel.id)
    })

  return { ...pins, sheetId, sheetOpen, sheetChannel, sheetIndex, openSheet, toggleHidden }
}
