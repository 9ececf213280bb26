// Pin, unpin and move over a pinned list, with the failure shown in the snackbar; the store rolls back.
import type { Ref } from 'vue'
import { useI18n } from 'vue-i18n'
import { toast } from '@/components/shell/toast'
import { isNetworkError, parseErrorBody } from '@/services/api/apiErrors'
import { useChannelsStore } from '@/stores/channels'
import type { Channel } from '@/stores/channelRecords'
import { useWorkspacesStore } from '@/stores/workspaces'
import { movedOrder } from './homeSections'

export function pinActions(pinnedList: Ref<readonly Channel[]>) {
  const { t } = useI18n()
  const channels = useChannelsStore()
  const workspaces = useWorkspacesStore()

  function fail(error: unknown) {
    toast.notify(isNetworkError(error) ? t('errors.offline') : parseErrorBody(error)?.error || t('errors.offline'), 'error')
  }

  async function run(act: (team: string) => Promise<unknown>) {
    const team = workspaces.currentId
    if (!team) return
    try {
      await act(team)
    } catch (error) {
      fail(error)
    }
  }

  const togglePin = (channel: Channel) => run((team) => channels.setPinned(team, channel.id, !channel.pinned_at))

  function move(id: string, step: number) {
    const order = movedOrder(
      pinnedList.value.map((c) => c.id),
      id,
      step,
    )
    if (order) void run((team) => channels.reorderPinned(team, order))
  }

  const reorder = (ids: string[]) => run((team) => channels.reorderPinned(team, ids))

  return { togglePin, move, reorder, fail, run }
}
