// A chat message made into a card: pick a board (or make one), pick a column, then compose the card
// in the card sheet. Lives with the chat or thread screen that started it.
import { computed, ref, shallowRef } from 'vue'
import { useI18n } from 'vue-i18n'
import { notify } from '@/components/shell/toast'
import { draftAttachments, draftTitle } from '@/components/board/addToBoardDraft'
import { failureText } from '@/components/boards/boardFailure'
import type { NewCardInput } from '@/components/board/BoardCardSheet.vue'
import { attachmentsOf } from '@/components/conversation/attachmentList'
import type { Message } from '@/components/conversation/messageModel'
import { useBoardsStore } from '@/stores/boards/boards'
import type { ChatMessage } from '@/stores/chat/messageModel'
import { previewText } from '@/utils/text/messagePreview'

/** What the card remembers of the message it came from. */
export interface AddToBoardSource {
  id: string
  message_id: string
  channel_id: string
  thread_root_id: string | null
  sender_name: string
  content: string | null
  voice_url: string | null
  file_url: string | null
  file_name: string | null
  file_mime_type: string | null
  file_thumbnail_url: string | null
  file_width: number | null
  file_height: number | null
  file_blur_hash: string | null
  attachments: ChatMessage['attachments'] | null
  attachment_count: number
}

const textOr = (value: unknown) => (typeof value === 'string' ? value : null)
const numberOr = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) ? value : null)

export function messageSource(m: Message, channelId: string): AddToBoardSource {
  return {
    id: m.id,
    message_id: m.id,
    channel_id: m.channel_id || channelId,
    thread_root_id: m.thread_root_id ?? null,
    sender_name: m.sender_name ?? '',
    content: m.content ?? null,
    voice_url: m.voice_url ?? null,
    file_url: m.file_url ?? null,
    file_name: textOr(m.file_name),
    file_mime_type: textOr(m.file_mime_type),
    file_thumbnail_url: textOr(m.file_thumbnail_url),
    file_width: numberOr(m.file_width),
    file_height: numberOr(m.file_height),
    file_blur_hash: textOr(m.file_blur_hash),
    attachments: m.attachments ?? null,
    attachment_count: attachmentsOf(m).length,
  }
}

export function addToBoard(teamGetter: () => string) {
  const { t } = useI18n()
  const boards = useBoardsStore()

  const open = ref(false)
  const view = ref<'boards' | 'columns'>('boards')
  const loading = ref(false)
  const error = ref('')
  const naming = ref(false)
  const composing = ref(false)
  const boardId = ref('')
  const columnId = ref('')
  const source = shallowRef<AddToBoardSource | null>(null)

  const doc = computed(() => (boardId.value ? (boards.boards[boardId.value]?.board ?? null) : null))
  const columns = computed(() => doc.value?.columns ?? [])
  const boardName = computed(() => boards.list.find((b) => b.id === boardId.value)?.name ?? doc.value?.name ?? '')
  const title = computed(() => (source.value ? draftTitle(previewText(source.value, t)) : ''))
  const attachments = computed(() =>
    source.value ? draftAttachments(attachmentsOf(source.value as unknown as Message), teamGetter()) : [],
  )

  const translated = (text: string) => (text === 'errors.offline' ? t(text) : text)

  async function start(from: AddToBoardSource): Promise<void> {
    source.value = from
    boardId.value = ''
    columnId.value = ''
    error.value = ''
    view.value = 'boards'
    open.value = true
    loading.value = true
    try {
      await boards.loadList(teamGetter())
    } finally {
      loading.value = false
    }
    if (boards.listError) error.value = t('board.loadBoardsFailed')
  }

  async function pickBoard(id: string): Promise<void> {
    boardId.value = id
    error.value = ''
    loading.value = true
    try {
      await boards.load(teamGetter(), id)
    } finally {
      loading.value = false
    }
    const entry = boards.boards[id]
    if (!entry?.board) error.value = translated(entry?.error ?? '') || t('board.loadBoardsFailed')
    else view.value = 'columns'
  }

  const startNewBoard = () => (naming.value = true)

  async function createBoard(name: string): Promise<void> {
    naming.value = false
    loading.value = true
    error.value = ''
    try {
      boardId.value = await boards.createBoard(teamGetter(), name)
      view.value = 'columns'
    } catch (failure) {
      error.value = failureText(t, failure, 'board.addToBoardFailed')
    } finally {
      loading.value = false
    }
  }

  function back() {
    view.value = 'boards'
    error.value = ''
  }

  function pickColumn(id: string) {
    columnId.value = id
    open.value = false
    composing.value = true
  }

  async function submit(input: NewCardInput, done: (ok: boolean) => void): Promise<void> {
    const from = source.value
    if (!from) return done(false)
    try {
      await boards.addCard(teamGetter(), boardId.value, columnId.value, { ...input, messageId: from.id })
      composing.value = false
      done(true)
      notify(t('board.addedToBoard'))
    } catch (failure) {
      done(false)
      notify(failureText(t, failure, 'board.addToBoardFailed'), 'error')
    }
  }

  return {
    open,
    view,
    loading,
    error,
    naming,
    composing,
    boardId,
    columnId,
    source,
    columns,
    boardName,
    title,
    attachments,
    start,
    pickBoard,
    pickColumn,
    startNewBoard,
    createBoard,
    back,
    submit,
  }
}

export type AddToBoard = ReturnType<typeof addToBoard>
