// The one place where board data lives: the team's board list, whole board documents, members,
// comments and the background library. Documents and the list are shown from the cache at once and
// refreshed behind it; changes go through the service, some of them optimistically.
import { defineStore } from 'pinia'
import { computed, ref, shallowRef } from 'vue'
import { apiDelete, apiGet, apiPatch, apiPost, apiPostForm, apiPut, errorStatus } from '@/services/api'
import { deleteBoardDoc, getBoardDoc, getBoardList, putBoardDoc, putBoardList } from '@/services/cache/boardCache'
import type { ServerFrame } from '@/services/socket/socketFrames'
import { onSocketMessage } from '@/services/socket/teamSocket'
import { createRequestGeneration } from '@/utils/requestGeneration'
import { plugAuthPeers } from '../authPeers'
import { isFiniteNumber, isFilledText, isRecord, loadErrorText, teamPath } from '../storeSupport'
import { useWorkspacesStore } from '../workspaces'
import { boardPrefetch, uploadBackgroundPhoto } from './boardMedia'
import {
  activeCardCount,
  allCards,
  isBoard,
  sortByIdOrder,
  type Assignee,
  type Attachment,
  type BackgroundBody,
  type BackgroundImage,
  type Board,
  type BoardEntry,
  type BoardListItem,
  type BoardMember,
  type Card,
  type CardEvent,
  type Comment,
  type LabelColor,
  type Mention,
} from './boardRecords'
import { findCard, planMove, withCard } from './documentEdits'
import { keepFreshSignedUrls, reuseUnchangedParts } from './documentMerge'

const EMPTY_ENTRY: BoardEntry = Object.freeze({ board: null, loading: false, error: '', ready: false })

type PendingField = 'label_ids' | 'assignees'

export interface NewCard {
  title: string
  description?: string | null
  messageId?: string | null
  attachments?: Attachment[]
}

export interface CommentInput {
  body: string
  mentions?: Mention[]
  attachments?: Attachment[]
}

const invalidAnswer = (what: string) => new Error(`The service's answer has no ${what}`)

const boardPath = (team: string, board: string) => `${teamPath(team)}/boards/${encodeURIComponent(board)}`
const segment = encodeURIComponent

function boardOf(answer: unknown): Board {
  const board = isRecord(answer) ? answer.board : undefined
  if (!isBoard(board)) throw invalidAnswer('board')
  return board
}

const cacheDocument = (doc: Board) => putBoardDoc(doc as Board & Record<string, unknown>)

const attachmentsOf = (board: Board): Attachment[] => [...allCards(board)].flatMap((card) => card.attachments ?? [])

export const useBoardsStore = defineStore('boards', () => {
  // Documents are never changed in place: every change makes a new document that shares what it kept.
  const boards = shallowRef<Record<string, BoardEntry>>({})
  const boardId = ref('')
  const list = shallowRef<BoardListItem[]>([])
  const listLoading = ref(false)
  const listError = ref('')
  const listReady = ref(false)
  const members = shallowRef<Record<string, BoardMember[]>>({})
  const comments = shallowRef<Record<string, Comment[]>>({})
  const events = shallowRef<Record<string, CardEvent[]>>({})
  const backgrounds = shallowRef<BackgroundImage[]>([])

  let listTeam = ''
  const listLoads = createRequestGeneration(() => listTeam)
  const documentLoads = createRequestGeneration(() => useWorkspacesStore().currentId)
  const pending: Record<PendingField, Map<string, unknown>> = { label_ids: new Map(), assignees: new Map() }
  // The value the service last accepted, for each field and card with a change not yet confirmed.
  const confirmed = new Map<string, unknown>()
  const inFlight = new Set<string>()
  const fieldKey = (field: PendingField, card: string) => `${field}:${card}`

  const entry = computed(() => (boardId.value && boards.value[boardId.value]) || EMPTY_ENTRY)
  const board = computed(() => entry.value.board)
  const columns = computed(() => board.value?.columns ?? [])
  const loading = computed(() => entry.value.loading)
  const error = computed(() => entry.value.error)
  const ready = computed(() => entry.value.ready)
  const isEmpty = computed(() => ready.value && !error.value && columns.value.length === 0)

  const documentOf = (id: string) => boards.value[id]?.board ?? null

  function setEntry(id: string, change: Partial<BoardEntry>): void {
    const current = boards.value[id] ?? { ...EMPTY_ENTRY }
    boards.value = { ...boards.value, [id]: { ...current, ...change } }
  }

  function setDocument(id: string, doc: Board): void {
    setEntry(id, { board: doc })
  }

  /** A change still in flight outranks what the service says. */
  function withPending(doc: Board): Board {
    let shown = doc
    for (const field of ['label_ids', 'assignees'] as const) {
      for (const [card, value] of pending[field]) {
        if (findCard(shown, card)) shown = withCard(shown, card, (c) => ({ ...c, [field]: value }))
      }
    }
    return shown
  }

  /** What may be cached as the service's: the document with unconfirmed card fields put back. */
  function confirmedOnly(doc: Board): Board {
    let kept = doc
    for (const [key, value] of confirmed) {
      const [field, card] = key.split(':') as [PendingField, string]
      if (findCard(kept, card)) kept = withCard(kept, card, (c) => ({ ...c, [field]: value }))
    }
    return kept
  }

  function writeList(team: string): void {
    void putBoardList(team, list.value)
  }

  function updateListItem(id: string, change: (item: BoardListItem) => BoardListItem): BoardListItem | null {
    const index = list.value.findIndex((item) => item.id === id)
    if (index < 0) return null
    const next = list.value.slice()
    next[index] = change(list.value[index])
    list.value = next
    return next[index]
  }

  function applyBoardDocument(id: string, incoming: Board): void {
    const previous = documentOf(id)
    if (previous) {
      keepFreshSignedUrls(incoming, previous)
      reuseUnchangedParts(incoming, previous)
    }
    setEntry(id, { board: withPending(incoming), ready: true, error: '' })
    void cacheDocument(incoming)
    const item = updateListItem(id, (old) => ({
      ...old,
      name: incoming.name,
      updated_at: incoming.updated_at,
      background_preset: incoming.background_preset,
      background_image: incoming.background_image,
      column_count: incoming.columns.length,
      card_count: activeCardCount(incoming),
    }))
    if (item) writeList(item.team_id)
  }

  function dropBoard(id: string): void {
    if (id in boards.value) {
      const { [id]: _dropped, ...rest } = boards.value
      boards.value = rest
    }
    if (id in members.value) {
      const { [id]: _gone, ...rest } = members.value
      members.value = rest
    }
    void deleteBoardDoc(id)
    const item = list.value.find((i) => i.id === id)
    if (!item) return
    list.value = list.value.filter((i) => i.id !== id)
    writeList(item.team_id)
  }

  function show(id: string): void {
    boardId.value = id
  }

  function cardById(cardId: string): Card | null {
    for (const column of columns.value) {
      const card = column.cards.find((c) => c.id === cardId) ?? column.archived_cards.find((c) => c.id === cardId)
      if (card) return card
    }
    return null
  }

  async function load(team: string, id: string, { background = false } = {}): Promise<void> {
    if (!team || !id) return
    const ticket = documentLoads.begin()
    if (!boards.value[id]) setEntry(id, {})
    if (!background) setEntry(id, { loading: true, error: '' })
    let answered = false
    if (!documentOf(id)) {
      void getBoardDoc(id).then((cached) => {
        if (answered || !ticket.isCurrent() || !isBoard(cached) || cached.team_id !== team || documentOf(id)) return
        if (!boards.value[id]) return
        setEntry(id, { board: withPending(cached), ready: true })
        void boardPrefetch(attachmentsOf(cached))
      })
    }
    try {
      const doc = boardOf(await apiGet(boardPath(team, id)))
      answered = true
      if (!ticket.isCurrent()) return
      applyBoardDocument(id, doc)
      void boardPrefetch(attachmentsOf(doc))
    } catch (failure) {
      answered = true
      if (!ticket.isCurrent()) return
      if (errorStatus(failure) === 404) {
        dropBoard(id)
        return
      }
      if (!background) setEntry(id, { error: loadErrorText(failure), ready: true })
    } finally {
      if (!background && ticket.isCurrent() && boards.value[id]) setEntry(id, { loading: false })
    }
  }

  async function loadList(team: string, { background = false } = {}): Promise<void> {
    if (!team) return
    if (team !== listTeam) {
      listTeam = team
      list.value = []
      listReady.value = false
    }
    const ticket = listLoads.begin()
    if (!background) {
      listLoading.value = true
      listError.value = ''
    }
    let answered = false
    if (!listReady.value) {
      void getBoardList(team).then((cached) => {
        if (answered || !ticket.isCurrent() || !Array.isArray(cached) || listReady.value) return
        list.value = cached as BoardListItem[]
      })
    }
    try {
      const answer = await apiGet(`${teamPath(team)}/boards`)
      answered = true
      if (!ticket.isCurrent()) return
      if (!isRecord(answer) || !Array.isArray(answer.boards)) throw invalidAnswer('boards')
      list.value = answer.boards as BoardListItem[]
      listReady.value = true
      writeList(team)
    } catch (failure) {
      answered = true
      if (!background && ticket.isCurrent()) {
        listError.value = loadErrorText(failure)
        listReady.value = true
      }
    } finally {
      if (!background && ticket.isCurrent()) listLoading.value = false
    }
  }

  async function createBoard(team: string, name: string): Promise<string> {
    const doc = boardOf(await apiPost(`${teamPath(team)}/boards`, { name }))
    applyBoardDocument(doc.id, doc)
    void loadList(team, { background: true })
    return doc.id
  }

  async function importTrello(team: string, file: Blob): Promise<string> {
    const form = new FormData()
    // Sent as it is under a fixed name; nothing of it is read here.
    form.append('file', new File([file], 'trello.json', { type: file.type || 'application/json' }))
    const doc = boardOf(await apiPostForm(`${teamPath(team)}/boards/import/trello`, form))
    applyBoardDocument(doc.id, doc)
    void loadList(team, { background: true })
    return doc.id
  }

  async function setStarred(team: string, id: string, starred: boolean): Promise<void> {
    const item = list.value.find((i) => i.id === id)
    if (!item) return
    const before = item.starred_at
    const set = starred ? new Date().toISOString() : null
    updateListItem(id, (old) => ({ ...old, starred_at: set }))
    const path = `${boardPath(team, id)}/star`
    try {
      const answer = starred ? await apiPut(path) : await apiDelete(path)
      const at = isRecord(answer) && (typeof answer.starred_at === 'string' || answer.starred_at === null) ? answer.starred_at : set
      if (updateListItem(id, (old) => (old.starred_at === set ? { ...old, starred_at: at } : old))) writeList(team)
    } catch (failure) {
      // A later click owns the star now; only this click's value is taken back.
      updateListItem(id, (old) => (old.starred_at === set ? { ...old, starred_at: before } : old))
      throw failure
    }
  }

  async function applying(id: string, request: Promise<unknown>): Promise<void> {
    applyBoardDocument(id, boardOf(await request))
  }

  async function renameBoard(team: string, id: string, name: string): Promise<void> {
    await applying(id, apiPatch(boardPath(team, id), { name }))
    void loadList(team, { background: true })
  }

  async function setBackground(team: string, id: string, body: BackgroundBody): Promise<void> {
    await applying(id, apiPut(`${boardPath(team, id)}/background`, body))
  }

  async function deleteBoard(team: string, id: string): Promise<void> {
    await apiDelete(boardPath(team, id))
    dropBoard(id)
    if (boardId.value === id) boardId.value = ''
  }

  function takeMembers(id: string, answer: unknown): void {
    if (!isRecord(answer) || !Array.isArray(answer.members)) throw invalidAnswer('members')
    members.value = { ...members.value, [id]: answer.members as BoardMember[] }
  }

  async function loadMembers(team: string, id: string): Promise<void> {
    takeMembers(id, await apiGet(`${boardPath(team, id)}/members`))
  }

  async function addMember(team: string, id: string, userId: string): Promise<void> {
    takeMembers(id, await apiPost(`${boardPath(team, id)}/members`, { user_id: userId }))
    void loadList(team, { background: true })
  }

  async function removeMember(team: string, id: string, userId: string): Promise<void> {
    await apiDelete(`${boardPath(team, id)}/members/${segment(userId)}`)
    await loadMembers(team, id)
    void loadList(team, { background: true })
  }

  const columnPath = (team: string, id: string, column: string) => `${boardPath(team, id)}/columns/${segment(column)}`
  const cardPath = (team: string, id: string, card: string) => `${boardPath(team, id)}/cards/${segment(card)}`

  async function addColumn(team: string, id: string, name: string, position?: number): Promise<void> {
    await applying(id, apiPost(`${boardPath(team, id)}/columns`, position === undefined ? { name } : { name, position }))
  }
  async function renameColumn(team: string, id: string, column: string, name: string): Promise<void> {
    await applying(id, apiPatch(columnPath(team, id, column), { name }))
  }
  async function archiveColumn(team: string, id: string, column: string): Promise<void> {
    await applying(id, apiPatch(columnPath(team, id, column), { archived: true }))
  }
  async function restoreColumn(team: string, id: string, column: string): Promise<void> {
    await applying(id, apiPatch(columnPath(team, id, column), { archived: false }))
  }
  async function deleteColumn(team: string, id: string, column: string): Promise<void> {
    await apiDelete(columnPath(team, id, column))
    void load(team, id, { background: true })
  }
  async function archiveColumnCards(team: string, id: string, column: string): Promise<void> {
    await apiPost(`${columnPath(team, id, column)}/cards/archive`)
    void load(team, id, { background: true })
  }

  /** Puts back what a failed change set, unless something newer replaced it; then the board is read again. */
  function rollBack(team: string, id: string, stillOurs: (doc: Board) => boolean, restore: (doc: Board) => Board): void {
    const doc = documentOf(id)
    if (doc && stillOurs(doc)) setDocument(id, restore(doc))
    else void load(team, id, { background: true })
  }

  async function reorderColumns(team: string, id: string, columnIds: string[]): Promise<void> {
    const doc = documentOf(id)
    if (!doc) return
    const previous = doc.columns
    const next = sortByIdOrder(previous, columnIds)
    setDocument(id, { ...doc, columns: next })
    try {
      await apiPut(`${boardPath(team, id)}/columns/order`, { column_ids: columnIds })
      const now = documentOf(id)
      if (now) void cacheDocument(confirmedOnly(now))
    } catch (failure) {
      rollBack(team, id, (d) => d.columns === next, (d) => ({ ...d, columns: previous }))
      throw failure
    }
  }

  async function moveCard(team: string, id: string, move: { cardId: string; toColumnId: string; cardIds: string[] }): Promise<void> {
    const doc = documentOf(id)
    const plan = doc && planMove(doc, move.cardId, move.toColumnId, move.cardIds)
    if (!doc || !plan) return
    const previous = doc.columns
    setDocument(id, { ...doc, columns: plan.columns })
    const orderPath = `${boardPath(team, id)}/cards/order`
    let targetSaved = false
    try {
      await apiPut(orderPath, { column_id: move.toColumnId, card_ids: plan.targetOrder })
      targetSaved = true
      if (plan.sourceOrder) await apiPut(orderPath, { column_id: plan.sourceId, card_ids: plan.sourceOrder })
      const now = documentOf(id)
      if (now) void cacheDocument(confirmedOnly(now))
    } catch (failure) {
      // Once the target order is saved the old columns are no longer the service's: read the board again.
      rollBack(team, id, (d) => !targetSaved && d.columns === plan.columns, (d) => ({ ...d, columns: previous }))
      throw failure
    }
  }

  async function addCard(team: string, id: string, column: string, input: NewCard): Promise<void> {
    const body: Record<string, unknown> = { title: input.title }
    if (input.description) body.description = input.description
    if (input.messageId) body.message_id = input.messageId
    if (input.attachments?.length) body.attachments = input.attachments
    await applying(id, apiPost(`${columnPath(team, id, column)}/cards`, body))
  }

  async function updateCard(team: string, id: string, cardId: string, patch: Record<string, unknown>): Promise<void> {
    const doc = documentOf(id)
    const card = doc && findCard(doc, cardId)
    const shown: Partial<Card> = {}
    if (typeof patch.title === 'string') shown.title = patch.title
    if ('description' in patch) shown.description = (patch.description as string | null) ?? null
    const before = card ? { title: card.title, description: card.description } : null
    if (doc && card && Object.keys(shown).length) setDocument(id, withCard(doc, cardId, (c) => ({ ...c, ...shown })))
    try {
      await applying(id, apiPatch(cardPath(team, id, cardId), patch))
    } catch (failure) {
      const now = documentOf(id)
      if (now && before) {
        const put = (c: Card) => {
          const back = { ...c }
          if ('title' in shown && c.title === shown.title) back.title = before.title
          if ('description' in shown && c.description === shown.description) back.description = before.description
          return back
        }
        setDocument(id, withCard(now, cardId, put))
      }
      throw failure
    }
  }

  async function patchCardField(team: string, id: string, cardId: string, field: PendingField, value: unknown, toBody: (value: unknown) => Record<string, unknown>): Promise<void> {
    const doc = documentOf(id)
    const card = doc && findCard(doc, cardId)
    if (!doc || !card) return
    const key = fieldKey(field, cardId)
    const waiting = pending[field]
    // Only the call that starts the requests takes the baseline; a click made meanwhile is not confirmed.
    if (!inFlight.has(key)) confirmed.set(key, card[field])
    waiting.set(cardId, value)
    setDocument(id, withCard(doc, cardId, (c) => ({ ...c, [field]: value })))
    if (inFlight.has(key)) return
    inFlight.add(key)
    try {
      while (waiting.has(cardId)) {
        const sent = waiting.get(cardId)
        let answer: unknown
        try {
          answer = await apiPatch(cardPath(team, id, cardId), toBody(sent))
        } catch (failure) {
          if (waiting.has(cardId) && waiting.get(cardId) !== sent) continue
          waiting.delete(cardId)
          const last = confirmed.get(key)
          confirmed.delete(key)
          const now = documentOf(id)
          if (now) setDocument(id, withCard(now, cardId, (c) => ({ ...c, [field]: last })))
          void load(team, id, { background: true })
          throw failure
        }
        confirmed.set(key, sent)
        if (waiting.get(cardId) === sent) {
          waiting.delete(cardId)
          confirmed.delete(key)
          applyBoardDocument(id, boardOf(answer))
        }
      }
    } finally {
      inFlight.delete(key)
    }
  }

  function setCardLabels(team: string, id: string, cardId: string, labelIds: string[]): Promise<void> {
    return patchCardField(team, id, cardId, 'label_ids', labelIds, (value) => ({ label_ids: value }))
  }

  function setCardAssignees(team: string, id: string, cardId: string, userIds: string[]): Promise<void> {
    const doc = documentOf(id)
    const card = doc && findCard(doc, cardId)
    const known = new Map<string, Assignee>()
    for (const m of members.value[id] ?? []) known.set(m.user_id, m)
    for (const a of card?.assignees ?? []) known.set(a.user_id, a)
    const assignees = userIds.map((user) => {
      const found = known.get(user)
      return { user_id: user, display_name: found?.display_name ?? '', avatar_url: found?.avatar_url ?? null }
    })
    return patchCardField(team, id, cardId, 'assignees', assignees, (value) => ({
      assignee_ids: (value as Assignee[]).map((a) => a.user_id),
    }))
  }

  async function archiveCard(team: string, id: string, cardId: string): Promise<void> {
    await applying(id, apiPatch(cardPath(team, id, cardId), { archived: true }))
  }
  async function restoreCard(team: string, id: string, cardId: string): Promise<void> {
    await applying(id, apiPatch(cardPath(team, id, cardId), { archived: false }))
  }
  async function deleteCard(team: string, id: string, cardId: string): Promise<void> {
    await apiDelete(cardPath(team, id, cardId))
    void load(team, id, { background: true })
  }

  const labelPath = (team: string, id: string, label: string) => `${boardPath(team, id)}/labels/${segment(label)}`
  async function addLabel(team: string, id: string, label: { name: string; color: LabelColor }): Promise<void> {
    await applying(id, apiPost(`${boardPath(team, id)}/labels`, label))
  }
  async function editLabel(team: string, id: string, labelId: string, label: { name: string; color: LabelColor }): Promise<void> {
    await applying(id, apiPatch(labelPath(team, id, labelId), label))
  }
  async function deleteLabel(team: string, id: string, labelId: string): Promise<void> {
    for (const [card, value] of pending.label_ids) {
      pending.label_ids.set(card, (value as string[]).filter((l) => l !== labelId))
    }
    await applying(id, apiDelete(labelPath(team, id, labelId)))
  }

  const commentsPath = (team: string, id: string, card: string) => `${cardPath(team, id, card)}/comments`

  async function loadComments(team: string, id: string, cardId: string): Promise<void> {
    const answer = await apiGet(commentsPath(team, id, cardId))
    if (!isRecord(answer) || !Array.isArray(answer.comments) || !Array.isArray(answer.events)) throw invalidAnswer('comments')
    const list = answer.comments as Comment[]
    comments.value = { ...comments.value, [cardId]: list }
    events.value = { ...events.value, [cardId]: answer.events as CardEvent[] }
    void boardPrefetch(list.flatMap((c) => c.attachments ?? []))
  }

  function mergeComment(answer: unknown): Comment {
    if (!isRecord(answer) || !isFilledText(answer.id) || !isFilledText(answer.card_id)) throw invalidAnswer('comment')
    const comment = answer as unknown as Comment
    const held = comments.value[comment.card_id] ?? []
    const index = held.findIndex((c) => c.id === comment.id)
    const next = index < 0 ? [...held, comment] : held.map((c, i) => (i === index ? comment : c))
    comments.value = { ...comments.value, [comment.card_id]: next }
    return comment
  }

  async function addComment(team: string, id: string, cardId: string, input: CommentInput): Promise<Comment> {
    return mergeComment(
      await apiPost(commentsPath(team, id, cardId), { body: input.body, mentions: input.mentions ?? [], attachments: input.attachments ?? [] }),
    )
  }
  async function editComment(team: string, id: string, cardId: string, commentId: string, input: CommentInput): Promise<Comment> {
    return mergeComment(await apiPatch(`${commentsPath(team, id, cardId)}/${segment(commentId)}`, { body: input.body, mentions: input.mentions ?? [] }))
  }
  async function removeComment(team: string, id: string, cardId: string, commentId: string): Promise<void> {
    await apiDelete(`${commentsPath(team, id, cardId)}/${segment(commentId)}`)
    const held = comments.value[cardId]
    if (held) comments.value = { ...comments.value, [cardId]: held.filter((c) => c.id !== commentId) }
  }

  const libraryPath = (team: string) => `${teamPath(team)}/board-backgrounds`

  async function loadBackgrounds(team: string): Promise<void> {
    const answer = await apiGet(libraryPath(team))
    if (!isRecord(answer) || !Array.isArray(answer.backgrounds)) throw invalidAnswer('backgrounds')
    backgrounds.value = answer.backgrounds as BackgroundImage[]
  }

  async function uploadBackground(team: string, file: File): Promise<BackgroundImage> {
    const body = await uploadBackgroundPhoto(team, file)
    const answer = await apiPost(libraryPath(team), body)
    if (!isRecord(answer) || !isRecord(answer.background)) throw invalidAnswer('background')
    const item = answer.background as unknown as BackgroundImage
    backgrounds.value = [item, ...backgrounds.value.filter((b) => b.id !== item.id)]
    return item
  }

  async function deleteBackground(team: string, backgroundId: string): Promise<void> {
    await apiDelete(`${libraryPath(team)}/${segment(backgroundId)}`)
    backgrounds.value = backgrounds.value.filter((b) => b.id !== backgroundId)
    for (const [id, held] of Object.entries(boards.value)) {
      if (held.board?.background_image?.id !== backgroundId) continue
      const doc = { ...held.board, background_image: null }
      setDocument(id, doc)
      void cacheDocument(confirmedOnly(doc))
    }
    if (list.value.some((i) => i.background_image?.id === backgroundId)) {
      list.value = list.value.map((i) => (i.background_image?.id === backgroundId ? { ...i, background_image: null } : i))
      writeList(team)
    }
  }

  function handleFrame(frame: ServerFrame, team: string): void {
    const payload = isRecord(frame.payload) ? frame.payload : {}
    switch (frame.type) {
      case 'board_changed': {
        const id = payload.board_id
        if (!isFilledText(id)) return
        if (!payload.board) {
          dropBoard(id)
          if (boardId.value === id) boardId.value = ''
        } else if (boards.value[id] && isBoard(payload.board)) {
          applyBoardDocument(id, payload.board)
        }
        return
      }
      case 'board_membership_changed':
        void loadList(team, { background: true })
        return
      case 'board_card_comments_changed':
        if (isFilledText(payload.board_id) && isFilledText(payload.card_id) && comments.value[payload.card_id]) {
          void loadComments(team, payload.board_id, payload.card_id).catch(() => undefined)
        }
        return
      case 'board_import_progress': {
        const doc = isFilledText(payload.board_id) ? documentOf(payload.board_id) : null
        if (!doc || !isFiniteNumber(payload.done) || !isFiniteNumber(payload.total)) return
        const progress = payload.done >= payload.total ? null : { done: payload.done, total: payload.total }
        setDocument(doc.id, { ...doc, import_progress: progress })
        return
      }
    }
  }

  function subscribe(teamGetter: () => string): () => void {
    return onSocketMessage((frame) => handleFrame(frame, teamGetter()))
  }

  function reset(): void {
    listLoads.invalidate()
    documentLoads.invalidate()
    boards.value = {}
    boardId.value = ''
    list.value = []
    listTeam = ''
    listReady.value = false
    listError.value = ''
    listLoading.value = false
    members.value = {}
    comments.value = {}
    events.value = {}
    backgrounds.value = []
    pending.label_ids.clear()
    pending.assignees.clear()
    confirmed.clear()
  }

  return {
    boards,
    boardId,
    list,
    listLoading,
    listError,
    listReady,
    members,
    comments,
    events,
    backgrounds,
    board,
    columns,
    loading,
    error,
    ready,
    isEmpty,
    show,
    cardById,
    load,
    loadList,
    createBoard,
    importTrello,
    setStarred,
    renameBoard,
    setBackground,
    deleteBoard,
    loadMembers,
    addMember,
    removeMember,
    addColumn,
    renameColumn,
    deleteColumn,
    archiveColumn,
    restoreColumn,
    archiveColumnCards,
    reorderColumns,
    addCard,
    updateCard,
    setCardLabels,
    setCardAssignees,
    archiveCard,
    restoreCard,
    deleteCard,
    moveCard,
    addLabel,
    editLabel,
    deleteLabel,
    loadComments,
    addComment,
    editComment,
    removeComment,
    loadBackgrounds,
    uploadBackground,
    deleteBackground,
    subscribe,
    reset,
  }
})

plugAuthPeers({ resetTeamStores: () => useBoardsStore().reset() }, 'boards')
