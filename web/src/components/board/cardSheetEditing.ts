// The title and notes of an open card: which one is being edited, the drafts, and the values sent but
// not yet confirmed. A save that fails opens its editor again with what was typed.
import { computed, nextTick, ref } from 'vue'
import type { DraftMention } from '@/components/composer/mentionEditing'
import { imeOwnsKey } from '@/components/composer/composerKeys'
import { descriptionError, titleError } from '@/stores/boards/boardRules'
import type { Card, Mention } from '@/stores/boards/boardRecords'

export type EditedField = 'title' | 'description' | null
export interface Notes {
  content: string
  mentions: readonly Mention[] | readonly DraftMention[]
}
export type CardPatch = { title: string } | { description: string | null; description_mentions: Notes['mentions'] }
export type SaveDone = (ok: boolean) => void

export interface CardSheetEditingOptions {
  card: () => Pick<Card, 'title' | 'description' | 'description_mentions'> | null
  save: (patch: CardPatch, done: SaveDone) => void
  /** The notes as the mention field sends them, or null when there is no mention field. */
  notesPayload: (draft: string) => Notes | null
  /** After rendering: the notes field holds the text and its mentions. */
  seedNotes: (notes: Notes) => void
  focusTitle: () => void
}

export function cardSheetEditing(options: CardSheetEditingOptions) {
  const titleDraft = ref('')
  const notesDraft = ref('')
  const editing = ref<EditedField>(null)
  const titleFault = ref('')
  const notesFault = ref('')
  const pendingTitle = ref<string | null>(null)
  const pendingNotes = ref<Notes | null>(null)

  const shownTitle = computed(() => pendingTitle.value ?? options.card()?.title ?? '')
  const shownNotes = computed<Notes>(() => {
    if (pendingNotes.value) return pendingNotes.value
    const card = options.card()
    return { content: card?.description ?? '', mentions: card?.description_mentions ?? [] }
  })

  function clear() {
    editing.value = null
    titleFault.value = ''
    notesFault.value = ''
    pendingTitle.value = null
    pendingNotes.value = null
  }

  function openTitle(text: string, focus: boolean) {
    titleDraft.value = text
    titleFault.value = ''
    notesFault.value = ''
    editing.value = 'title'
    if (focus) void nextTick(options.focusTitle)
  }

  function openNotes(notes: Notes) {
    notesDraft.value = notes.content
    notesFault.value = ''
    editing.value = 'description'
    void nextTick(() => options.seedNotes(notes))
  }

  function startTitle() {
    if (editing.value === 'description') commitNotes()
    openTitle(shownTitle.value, true)
  }

  function commitTitle() {
    if (editing.value !== 'title') return
    const fault = titleError(titleDraft.value)
    if (fault) {
      titleFault.value = fault
      return
    }
    editing.value = null
    const attempted = titleDraft.value.trim()
    if (attempted === shownTitle.value) return
    pendingTitle.value = attempted
    options.save({ title: attempted }, (ok) => {
      if (pendingTitle.value === attempted) pendingTitle.value = null
      if (!ok && editing.value === null) openTitle(attempted, false)
    })
  }

  const startNotes = () => openNotes(shownNotes.value)

  function commitNotes() {
    if (editing.value !== 'description') return
    const fault = descriptionError(notesDraft.value)
    if (fault) {
      notesFault.value = fault
      return
    }
    const attempted = options.notesPayload(notesDraft.value) ?? { content: notesDraft.value.trim(), mentions: [] }
    editing.value = null
    if (attempted.content === shownNotes.value.content) return
    pendingNotes.value = attempted
    options.save({ description: attempted.content || null, description_mentions: attempted.mentions }, (ok) => {
      if (pendingNotes.value === attempted) pendingNotes.value = null
      if (!ok && editing.value === null) openNotes(attempted)
    })
  }

  const cancel = () => (editing.value = null)

  return {
    titleDraft,
    notesDraft,
    editing,
    titleFault,
    notesFault,
    pendingTitle,
    pendingNotes,
    shownTitle,
    shownNotes,
    clear,
    startTitle,
    commitTitle,
    startNotes,
    commitNotes,
    cancel,
    setTitleDraft: (text: string) => ((titleDraft.value = text), (titleFault.value = '')),
    setNotesDraft: (text: string) => ((notesDraft.value = text), (notesFault.value = '')),
  }
}

/**
 * Enter commits on its release, and only when its press was not an input method's: the release that
 * ends a composition must not send a half-chosen text.
 */
export function enterRelease(composing: () => boolean) {
  let armed = false
  return {
    keydown(event: KeyboardEvent) {
      if (event.key === 'Enter') armed = !imeOwnsKey(event, composing())
    },
    /** True when this release is a committing Enter. */
    keyup(event: KeyboardEvent): boolean {
      if (event.key !== 'Enter') return false
      const commit = armed && !composing()
      armed = false
      return commit
    },
  }
}
