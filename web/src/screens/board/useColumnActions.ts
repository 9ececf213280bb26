// What the board screen does to columns and new cards, and where a drop lands, with one toast per failure.
import { ref } from 'vue'
import { failureText } from '@/components/boards/boardFailure'
import { copyColumn } from '@/components/board/columnText'
import { cardDrop, columnDrop } from '@/components/board/drag/dropPlan'
import type { DragSubject, DropTarget } from '@/components/board/drag/boardDrag'
import { notify } from '@/components/shell/toast'
import { useBoardsStore } from '@/stores/boards/boards'
import { copyText } from '@/utils/text/clipboardAccess'

type Translate = (key: string) => string

export function useColumnActions({ team, boardId, t }: { team: () => string; boardId: () => string; t: Translate }) {
  const boards = useBoardsStore()
  /** Columns awaiting a confirmation: archiving their cards, archiving them whole, deleting them. */
  const archivingCards = ref('')
  const archivingWhole = ref('')
  const deletingColumn = ref('')
  const busy = ref(false)

  const fail = (error: unknown, fallback: string, limit?: string) => notify(failureText(t, error, fallback, limit), 'error')

  /** Resolves to true when the step succeeded, after a toast when it did not. */
  async function attempt(step: () => Promise<unknown>, fallback: string, limit?: string): Promise<boolean> {
    try {
      await step()
      return true
    } catch (error) {
      fail(error, fallback, limit)
      return false
    }
  }

  const addColumn = (name: string, position?: number) =>
    attempt(() => boards.addColumn(team(), boardId(), name, position), 'board.columnCreateFailed', 'board.columnLimit')
  const renameColumn = (columnId: string, name: string) => attempt(() => boards.renameColumn(team(), boardId(), columnId, name), 'board.columnRenameFailed')
  const addCard = (columnId: string, title: string) =>
    attempt(() => boards.addCard(team(), boardId(), columnId, { title }), 'board.cardCreateFailed', 'board.cardLimit')
  const reorder = (ids: string[]) => attempt(() => boards.reorderColumns(team(), boardId(), ids), 'board.reorderColumnsFailed')

  /** One place left (−1) or right (+1). */
  function moveColumn(columnId: string, delta: -1 | 1) {
    const ids = boards.columns.map((c) => c.id)
    const from = ids.indexOf(columnId)
    const to = from + delta
    if (from < 0 || to < 0 || to >= ids.length) return
    ids.splice(from, 1)
    ids.splice(to, 0, columnId)
    void reorder(ids)
  }

  async function copyColumnText(columnId: string) {
    const column = boards.columns.find((c) => c.id === columnId)
    if (column && (await copyText(copyColumn(column.cards)))) notify(t('board.columnCopied'))
  }

  /** Runs the confirmed step of a confirmation and closes it either way. */
  async function confirmed(awaiting: typeof archivingCards, step: (columnId: string) => Promise<unknown>, fallback: string, done?: string, limit?: string) {
    const columnId = awaiting.value
    if (!columnId || busy.value) return
    busy.value = true
    const ok = await attempt(() => step(columnId), fallback, limit)
    busy.value = false
    awaiting.value = ''
    if (ok && done) notify(t(done))
  }

  const confirmArchiveCards = () => confirmed(archivingCards, (c) => boards.archiveColumnCards(team(), boardId(), c), 'board.columnArchiveFailed')
  const confirmArchiveWhole = () =>
    confirmed(archivingWhole, (c) => boards.archiveColumn(team(), boardId(), c), 'board.wholeColumnArchiveFailed', 'board.columnArchived')
  const confirmDeleteColumn = () => confirmed(deletingColumn, (c) => boards.deleteColumn(team(), boardId(), c), 'board.columnDeleteFailed')
  const restoreColumn = (columnId: string) =>
    attempt(() => boards.restoreColumn(team(), boardId(), columnId), 'board.columnRestoreFailed', 'board.columnLimit')

  /** A finished drag: the new column order, or the card's new place with its column's order. */
  function drop(subject: DragSubject, target: DropTarget) {
    if (subject.kind === 'column') {
      const ids = columnDrop(boards.columns, subject.id, target.index)
      if (ids) void reorder(ids)
      return
    }
    const move = cardDrop(boards.columns, subject.id, target)
    if (move) void attempt(() => boards.moveCard(team(), boardId(), move), 'board.moveCardFailed')
  }

  return {
    archivingCards,
    archivingWhole,
    deletingColumn,
    busy,
    addColumn,
    renameColumn,
    addCard,
    moveColumn,
    copyColumnText,
    confirmArchiveCards,
    confirmArchiveWhole,
    confirmDeleteColumn,
    restoreColumn,
    drop,
  }
}
