import { rgbaToThumbHash } from 'thumbhash'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { getActivePinia } from 'pinia'
import { createAppI18n } from '@/i18n'
import { nameError } from '@/stores/boards/boardRules'
import type { BoardListItem } from '@/stores/boards/boardRecords'
import { fakeService, signedInWithTeams } from '@/stores/testing/teamStoreFixture'
import { useBoardsStore } from '@/stores/boards/boards'
import { useWorkspacesStore } from '@/stores/workspaces'
import { backgroundStyle, headerTint } from './backgroundPresets'
import { mayRemoveBackground } from './boardAccess'
import { sortBoards } from './boardOrder'
import BoardBackgroundSheet from './BoardBackgroundSheet.vue'
import BoardMembersSheet from './BoardMembersSheet.vue'

vi.mock('@/services/cache/boardCache', () => import('@/stores/boards/testing/noBoardCache'))

const listed = (id: string, starred_at: string | null) => ({ id, starred_at }) as BoardListItem
// Placeholder hashes of a plain white and a plain black picture, made the way the upload path makes them.
const solidHash = (value: number) => btoa(String.fromCharCode(...rgbaToThumbHash(8, 8, new Uint8Array(8 * 8 * 4).map((_, i) => (i % 4 === 3 ? 255 : value)))))
const LIGHT_HASH = solidHash(250)
const DARK_HASH = solidHash(10)
const photo = (fields: Record<string, unknown> = {}) => ({
  id: 'p1',
  url: 'https://store.test/p1.jpg?X-Amz-Date=1',
  name: 'p',
  size: 1,
  mime_type: 'image/jpeg',
  thumbnail_url: 'https://store.test/p1-thumb.jpg',
  blur_hash: null,
  created_by: 'u1',
  ...fields,
})

describe('board rules', () => {
  it.each([
    { name: 'starred first, the latest star first, the rest in the service order', input: [listed('a', null), listed('b', '2026-01-01T00:00:00Z'), listed('c', null), listed('d', '2026-01-05T00:00:00Z')], order: ['d', 'b', 'a', 'c'] },
    { name: 'nothing starred keeps the order', input: [listed('c', null), listed('a', null), listed('b', null)], order: ['c', 'a', 'b'] },
    { name: 'equal stars keep the order', input: [listed('x', '2026-01-01T00:00:00Z'), listed('y', '2026-01-01T00:00:00Z')], order: ['x', 'y'] },
  ])('list order: $name', ({ input, order }) => {
    expect(sortBoards(input).map((b) => b.id)).toEqual(order)
  })

  it.each([
    { viewer: 'the uploader', user: 'u1', role: 'member', may: true },
    { viewer: 'a team owner', user: 'u9', role: 'owner', may: true },
    { viewer: 'a team admin who did not upload it', user: 'u9', role: 'admin', may: false },
    { viewer: 'another member', user: 'u9', role: 'member', may: false },
    { viewer: 'nobody signed in', user: '', role: null, may: false },
  ])('a library photo may be removed by $viewer: $may', ({ user, role, may }) => {
    expect(mayRemoveBackground(photo(), user, role)).toBe(may)
  })

  it.each([
    { text: '', error: 'board.nameRequired' },
    { text: '   ', error: 'board.nameRequired' },
    { text: 'x'.repeat(60), error: null },
    { text: 'x'.repeat(61), error: 'board.nameTooLong' },
    { text: '😀'.repeat(60), error: null },
    { text: ` ${'😀'.repeat(60)} `, error: null },
    { text: '😀'.repeat(61), error: 'board.nameTooLong' },
  ])('the name rule for "$text" gives $error', ({ text, error }) => {
    expect(nameError(text)).toBe(error)
  })
})

describe('background style and tint', () => {
  it.each([
    { name: 'no background', board: {}, style: undefined, tint: null },
    { name: 'a gradient preset', board: { background_preset: 'ocean' }, style: 'linear-gradient(135deg, #0b3d91, #1e88e5)', tint: 'dark' },
    { name: 'an unknown preset', board: { background_preset: 'mars' }, style: undefined, tint: null },
    { name: 'a photo without a hash', board: { background_image: photo() }, style: 'url("https://store.test/p1-thumb.jpg")', tint: 'dark' },
    { name: 'a dark photo', board: { background_image: photo({ blur_hash: DARK_HASH }) }, style: 'url("https://store.test/p1-thumb.jpg")', tint: 'dark' },
    { name: 'a light photo', board: { background_image: photo({ blur_hash: LIGHT_HASH }) }, style: 'url("https://store.test/p1-thumb.jpg")', tint: 'light' },
    {
      name: 'an address that tries to close the url',
      board: { background_image: photo({ thumbnail_url: 'https://x.test/a.jpg"); background: red; x:("' }) },
      style: 'url("https://x.test/a.jpg%22%29;%20background:%20red;%20x:%28%22")',
      tint: 'dark',
    },
  ])('$name', ({ board, style, tint }) => {
    expect(backgroundStyle(board, { thumbnail: true })?.backgroundImage).toBe(style)
    expect(headerTint(board)).toBe(tint)
  })

  it('a photo shows its cached copy when the file cache has one', () => {
    const style = backgroundStyle({ background_image: photo() }, { resolve: (url) => (url.startsWith('https://store.test/p1.jpg') ? 'halvoren://files/p1.jpg' : undefined) })
    expect(style).toEqual({ backgroundImage: 'url("halvoren://files/p1.jpg")', backgroundSize: 'cover', backgroundPosition: 'center' })
  })
})

describe('board sheets', () => {
  let service: ReturnType<typeof fakeService>
  let wrapper: VueWrapper
  const roster = { members: [{ id: 'me', display_name: 'Me', avatar_url: null, is_active: true }, { id: 'u2', display_name: 'Dara', avatar_url: null, is_active: true }, { id: 'u3', display_name: 'Gone', avatar_url: null, is_active: false }] }

  beforeEach(async () => {
    await signedInWithTeams()
    service = fakeService()
    service.answer('/teams/t1/boards/b1/members', { members: [{ user_id: 'me', display_name: 'Me', avatar_url: null }] })
    service.answer('/teams/t1/roster', roster)
    service.answer('/teams/t1/board-backgrounds', { backgrounds: [photo({ id: 'mine', created_by: 'me' }), photo({ id: 'theirs', created_by: 'u2' })] })
  })
  afterEach(() => {
    wrapper?.unmount()
    document.body.innerHTML = ''
    vi.unstubAllGlobals()
  })

  const mountSheet = async (component: typeof BoardMembersSheet | typeof BoardBackgroundSheet, props: Record<string, unknown>) => {
    wrapper = mount(component as never, { props: { modelValue: true, teamId: 't1', boardId: 'b1', ...props } as never, global: { plugins: [getActivePinia()!, createAppI18n()] }, attachTo: document.body })
    await flushPromises()
  }
  const present = (testId: string) => document.body.querySelectorAll(`[data-testid="${testId}"]`).length

  it.each([
    { viewer: 'the owner', owner: 'me', roster: 1, remove: 0, candidates: 1 },
    { viewer: 'a member', owner: 'u2', roster: 0, remove: 0, candidates: 0 },
  ])('members sheet for $viewer', async ({ owner, roster: asked, remove, candidates }) => {
    await mountSheet(BoardMembersSheet, { ownerId: owner })
    expect(service.calls.filter((c) => c.path === '/teams/t1/roster').length).toBe(asked)
    expect([present('board-member'), present('board-member-remove'), present('board-member-candidate')]).toEqual([1, remove, candidates])
  })

  it('the owner adds a member and the list follows the answer', async () => {
    service.answer('/teams/t1/boards/b1/members', { members: [{ user_id: 'me', display_name: 'Me', avatar_url: null }, { user_id: 'u2', display_name: 'Dara', avatar_url: null }] }, 200, 'POST')
    service.answer('/teams/t1/boards', { boards: [] })
    await mountSheet(BoardMembersSheet, { ownerId: 'me' })
    document.body.querySelector<HTMLElement>('[data-testid="board-member-add"]')!.click()
    await flushPromises()
    expect(service.bodies('/teams/t1/boards/b1/members', 'POST')).toEqual([{ user_id: 'u2' }])
    expect([present('board-member'), present('board-member-remove'), present('board-members-everyone')]).toEqual([2, 1, 1])
  })

  it.each([
    { viewer: 'a member', role: 'member', removable: ['mine'] },
    { viewer: 'a team owner', role: 'owner', removable: ['mine', 'theirs'] },
  ])('background sheet: $viewer may remove $removable', async ({ role, removable }) => {
    useWorkspacesStore().list[0].role = role
    await mountSheet(BoardBackgroundSheet, {})
    const shown = [...document.body.querySelectorAll('[data-testid="board-background-remove"]')].map((b) => b.parentElement!.querySelector('[data-image-id]')!.getAttribute('data-image-id'))
    expect(shown).toEqual(removable)
  })

  it.each([
    { tile: '[data-preset="forest"]', body: { preset: 'forest' } },
    { tile: '[data-preset="none"]', body: {} },
    { tile: '[data-image-id="theirs"]', body: { image_id: 'theirs' } },
  ])('choosing a background tile sends $body', async ({ tile, body }) => {
    service.answer('/teams/t1/boards/b1/background', { board: { id: 'b1', team_id: 't1', name: 'B', columns: [], archived_columns: [], labels: [] } }, 200, 'PUT')
    await mountSheet(BoardBackgroundSheet, {})
    document.body.querySelector<HTMLElement>(tile)!.click()
    await flushPromises()
    expect(service.bodies('/teams/t1/boards/b1/background', 'PUT')).toEqual([body])
    expect(useBoardsStore().boards.b1?.board?.name).toBe('B')
  })
})
