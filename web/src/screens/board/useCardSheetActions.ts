// The card sheet of the board screen: which card is open, and what its events do to the board.
import { reactive, ref, watch } from 'vue'
import type { Router } from 'vue-router'
import { failureText } from '@/components/boards/boardFailure'
import { notify } from '@/components/shell/toast'
import { targetRoute } from '@/router/addresses'
import { useBoardNotificationsStore } from '@/stores/boardNotifications'
import { findCard } from '@/stores/boards/documentEdits'
import { useBoardsStore } from '@/stores/boards/boards'
import { useChannelsStore } from '@/stores/channels'

type Translate = (key: string) => string

export interface CardSheetContext {
  team: () => string
  boardId: () => string
  t: Translate
  router: Router
}

export function useCardSheetActions({ team, boardId, t, router }: CardSheetContext) {
  const boards = useBoardsStore()
  const sheet = reactive({ open: false, cardId: '', commentId: '' })
  /** The card awaiting confirmation of its permanent deletion. */
  const deleting = ref('')
  const deleteBusy = ref(false)

  const fail = (error: unknown, fallback: string, limit?: string) => notify(failureText(t, error, fallback, limit), 'error')
  const cardOf = (cardId: string) => (boards.board ? findCard(boards.board, cardId) : null)

  function openCard(cardId: string, commentId = '') {
    sheet.cardId = cardId
    sheet.commentId = commentId
    sheet.open = true
    void useBoardNotificationsStore().markCardRead(cardId)
  }

  function closeCard() {
    sheet.open = false
    sheet.commentId = ''
  }

  // A card deleted here or elsewhere takes its sheet with it.
  watch(
    () => sheet.open && !cardOf(sheet.cardId),
    (gone) => {
      if (gone) closeCard()
    },
  )

  async function save(patch: Record<string, unknown>, done: (ok: boolean) => void) {
    try {
      await boards.updateCard(team(), boardId(), sheet.cardId, patch)
      done(true)
    } catch (error) {
      done(false)
      fail(error, 'board.cardUpdateFailed')
    }
  }

  /** One place up (−1) or down (+1) within the card's column. */
  async function move(delta: -1 | 1) {
    const column = boards.columns.find((c) => c.cards.some((card) => card.id === sheet.cardId))
    if (!column) return
    const ids = column.cards.map((card) => card.id)
    const from = ids.indexOf(sheet.cardId)
    const to = from + delta
    if (to < 0 || to >= ids.length) return
    ids.splice(from, 1)
    ids.splice(to, 0, sheet.cardId)
    try {
      await boards.moveCard(team(), boardId(), { cardId: sheet.cardId, toColumnId: column.id, cardIds: ids })
    } catch (error) {
      fail(error, 'board.moveCardFailed')
    }
  }

  async function archive(cardId = sheet.cardId) {
    try {
      await boards.archiveCard(team(), boardId(), cardId)
      notify(t('board.cardArchived'))
    } catch (error) {
      fail(error, 'board.cardArchiveFailed')
    }
  }

  async function restore(cardId = sheet.cardId) {
    try {
      await boards.restoreCard(team(), boardId(), cardId)
    } catch (error) {
      fail(error, 'board.cardUpdateFailed', 'board.restoreFull')
    }
  }

  function askDelete(cardId = sheet.cardId) {
    deleting.value = cardId
  }

  async function confirmDelete() {
    if (!deleting.value || deleteBusy.value) return
    deleteBusy.value = true
    try {
      await boards.deleteCard(team(), boardId(), deleting.value)
    } catch (error) {
      fail(error, 'board.cardDeleteFailed')
    } finally {
      deleteBusy.value = false
      deleting.value = ''
    }
  }

  /** Closes the sheet and opens the message the card was made from. */
  function openSource(cardId = sheet.cardId) {
    const source = cardOf(cardId)?.source
    closeCard()
    if (!source) return
    const isDirect = useChannelsStore().byId(source.channel_id)?.kind === 'direct'
    void router.push(targetRoute({ channelId: source.channel_id, messageId: source.message_id, threadRootId: source.thread_root_id, isDirect }))
  }

  return { sheet, deleting, deleteBusy, openCard, closeCard, save, move, archive, restore, askDelete, confirmDelete, openSource }
}
