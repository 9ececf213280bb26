// Opens the card a "#card" mention points to, or says the user cannot see its board.
import { useI18n } from 'vue-i18n'
import { useRouter } from 'vue-router'
import { notify } from '@/components/shell/toast'
import { boardCardRoute } from '@/router/addresses'
import { useBoardsStore } from '@/stores/boards/boards'
import { useWorkspacesStore } from '@/stores/workspaces'

export interface CardMentionTarget {
  board_id?: string | null
  card_id?: string | null
}

export function cardMentionOpener() {
  const router = useRouter()
  const boards = useBoardsStore()
  const workspaces = useWorkspacesStore()
  const { t } = useI18n()

  const listed = (board: string) => boards.list.some((item) => item.id === board)

  async function openCardMention(mention: CardMentionTarget): Promise<void> {
    const board = mention.board_id
    const card = mention.card_id
    const team = workspaces.currentId
    if (!board || !card || !team) return
    // A list read before the user was added to the board does not know it yet: ask once more.
    if (!boards.listReady || !listed(board)) await boards.loadList(team)
    if (!listed(board)) {
      notify(t('chat.cardNoAccess'))
      return
    }
    await router.push(boardCardRoute(board, card))
  }

  return { openCardMention }
}
