import { describe, expect, it } from 'vitest'
import { nextTick, ref } from 'vue'
import type { Card } from '@/stores/boards/boardRecords'
import { cardSheetEditing, enterRelease, type CardPatch, type Notes, type SaveDone } from './cardSheetEditing'

type Step =
  | ['startTitle' | 'commitTitle' | 'startNotes' | 'commitNotes' | 'cancel']
  | ['typeTitle' | 'typeNotes', string]
  | ['answer', boolean]

interface Case {
  name: string
  card?: Partial<Card>
  steps: Step[]
  saves: CardPatch[]
  editing: 'title' | 'description' | null
  titleDraft?: string
  notesDraft?: string
  shownTitle?: string
  fault?: string
}

function harness(fields: Partial<Card> = {}) {
  const card = ref({ title: 'Fix login', description: 'Old notes', description_mentions: [], ...fields } as Pick<Card, 'title' | 'description' | 'description_mentions'>)
  const saves: CardPatch[] = []
  const dones: SaveDone[] = []
  const seeded: Notes[] = []
  let focused = 0
  const edit = cardSheetEditing({
    card: () => card.value,
    save: (patch, done) => {
      saves.push(patch)
      dones.push(done)
    },
    notesPayload: () => null,
    seedNotes: (notes) => void seeded.push(notes),
    focusTitle: () => void focused++,
  })
  return { edit, card, saves, dones, seeded, focused: () => focused }
}

const cases: Case[] = [
  { name: 'an unchanged title sends nothing', steps: [['startTitle'], ['typeTitle', '  Fix login '], ['commitTitle']], saves: [], editing: null },
  { name: 'a changed title is sent trimmed', steps: [['startTitle'], ['typeTitle', ' Fix sign-in '], ['commitTitle']], saves: [{ title: 'Fix sign-in' }], editing: null, shownTitle: 'Fix sign-in' },
  {
    name: 'a failed title save reopens the editor with the attempted title',
    steps: [['startTitle'], ['typeTitle', 'Fix sign-in'], ['commitTitle'], ['answer', false]],
    saves: [{ title: 'Fix sign-in' }],
    editing: 'title',
    titleDraft: 'Fix sign-in',
    shownTitle: 'Fix login',
  },
  {
    name: 'a saved title leaves the pending value once confirmed',
    steps: [['startTitle'], ['typeTitle', 'Fix sign-in'], ['commitTitle'], ['answer', true]],
    saves: [{ title: 'Fix sign-in' }],
    editing: null,
    shownTitle: 'Fix login',
  },
  { name: 'an empty title stays in editing with its error', steps: [['startTitle'], ['typeTitle', '   '], ['commitTitle']], saves: [], editing: 'title', fault: 'board.titleRequired' },
  { name: 'a title of 201 code points is refused', steps: [['startTitle'], ['typeTitle', '😀'.repeat(201)], ['commitTitle']], saves: [], editing: 'title', fault: 'board.titleTooLong' },
  { name: 'a title of 200 astral code points is taken', steps: [['startTitle'], ['typeTitle', '😀'.repeat(200)], ['commitTitle']], saves: [{ title: '😀'.repeat(200) }], editing: null },
  { name: 'cancel leaves title editing without saving', steps: [['startTitle'], ['typeTitle', 'Other'], ['cancel'], ['commitTitle']], saves: [], editing: null },
  {
    name: 'starting the title while editing the notes saves the notes first',
    steps: [['startNotes'], ['typeNotes', 'New notes'], ['startTitle']],
    saves: [{ description: 'New notes', description_mentions: [] }],
    editing: 'title',
  },
  {
    name: 'cleared notes are sent as null',
    steps: [['startNotes'], ['typeNotes', '   '], ['commitNotes']],
    saves: [{ description: null, description_mentions: [] }],
    editing: null,
  },
  {
    name: 'a failed notes save reopens the notes with the attempted text',
    steps: [['startNotes'], ['typeNotes', 'Typed notes'], ['commitNotes'], ['answer', false]],
    saves: [{ description: 'Typed notes', description_mentions: [] }],
    editing: 'description',
    notesDraft: 'Typed notes',
  },
  { name: 'unchanged notes send nothing', steps: [['startNotes'], ['typeNotes', ' Old notes '], ['commitNotes']], saves: [], editing: null },
  {
    name: 'notes over 4000 code points stay open with their error',
    steps: [['startNotes'], ['typeNotes', 'x'.repeat(4001)], ['commitNotes']],
    saves: [],
    editing: 'description',
    fault: 'board.descriptionTooLong',
  },
  {
    name: 'a failure while another field is edited does not steal the editor',
    steps: [['startTitle'], ['typeTitle', 'Fix sign-in'], ['commitTitle'], ['startNotes'], ['answer', false]],
    saves: [{ title: 'Fix sign-in' }],
    editing: 'description',
  },
]

describe('card sheet editing', () => {
  it.each(cases)('$name', async (c) => {
    const h = harness(c.card)
    let answered = 0
    for (const step of c.steps) {
      if (step[0] === 'typeTitle') h.edit.setTitleDraft(step[1])
      else if (step[0] === 'typeNotes') h.edit.setNotesDraft(step[1])
      else if (step[0] === 'answer') h.dones[answered++]!(step[1])
      else h.edit[step[0]]()
      await nextTick()
    }
    expect(h.saves).toEqual(c.saves)
    expect(h.edit.editing.value).toBe(c.editing)
    if (c.titleDraft !== undefined) expect(h.edit.titleDraft.value).toBe(c.titleDraft)
    if (c.notesDraft !== undefined) expect(h.edit.notesDraft.value).toBe(c.notesDraft)
    if (c.shownTitle !== undefined) expect(h.edit.shownTitle.value).toBe(c.shownTitle)
    const fault = h.edit.titleFault.value || h.edit.notesFault.value
    expect(fault).toBe(c.fault ?? '')
  })

  it('shows a pending title until its answer, and a newer one stays', async () => {
    const h = harness()
    h.edit.startTitle()
    h.edit.setTitleDraft('One')
    h.edit.commitTitle()
    h.edit.startTitle()
    h.edit.setTitleDraft('Two')
    h.edit.commitTitle()
    expect(h.edit.shownTitle.value).toBe('Two')
    h.dones[0]!(true)
    expect(h.edit.shownTitle.value).toBe('Two')
    h.dones[1]!(true)
    h.card.value = { ...h.card.value, title: 'Two' }
    expect(h.edit.shownTitle.value).toBe('Two')
  })

  it('seeds the notes field with text and mentions after rendering, and focuses the title only on a click', async () => {
    const mentions = [{ kind: 'user' as const, user_id: 'u1', start_offset: 0, length: 4 }]
    const h = harness({ description: '@Kim please', description_mentions: mentions })
    h.edit.startNotes()
    expect(h.seeded).toEqual([])
    await nextTick()
    expect(h.seeded).toEqual([{ content: '@Kim please', mentions }])
    h.edit.cancel()
    h.edit.startTitle()
    await nextTick()
    expect(h.focused()).toBe(1)
    h.edit.setTitleDraft('Else')
    h.edit.commitTitle()
    h.dones[0]!(false)
    await nextTick()
    expect([h.edit.editing.value, h.focused()]).toEqual(['title', 1])
  })
})

describe('Enter release', () => {
  const key = (key: string, extra: Partial<KeyboardEvent> = {}) => ({ key, isComposing: false, keyCode: key === 'Enter' ? 13 : 0, ...extra }) as KeyboardEvent
  it.each([
    { name: 'a plain Enter commits', down: key('Enter'), composing: false, commits: true },
    { name: 'the Enter that ends a composition does not', down: key('Enter', { isComposing: true }), composing: false, commits: false },
    { name: 'a key press the input method took (229) does not', down: key('Enter', { keyCode: 229 }), composing: false, commits: false },
    { name: 'a release while composing does not', down: key('Enter'), composing: true, commits: false },
    { name: 'a release without its press does not', down: key('a'), composing: false, commits: false },
  ])('$name', ({ down, composing, commits }) => {
    let now = false
    const enter = enterRelease(() => now)
    enter.keydown(down)
    now = composing
    expect(enter.keyup(key('Enter'))).toBe(commits)
  })
})
