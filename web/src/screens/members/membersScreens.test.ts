import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { getActivePinia } from 'pinia'
import { toast } from '@/components/shell/toast'
import { useMembersStore } from '@/stores/members'
import { fakeService, ME, signedInWithTeams } from '@/stores/testing/teamStoreFixture'
import { useWorkspacesStore } from '@/stores/workspaces'
import { byTest, click, dialogConfirm, mountScreen, translate } from '../testing/screenMount'
import MemberDetailsView from './MemberDetailsView.vue'
import MembersView from './MembersView.vue'

vi.mock('@/screens/login/qrImage', () => ({ renderQr: async (text: string) => `data:image/png;base64,${btoa(text).slice(0, 8)}` }))

let service: ReturnType<typeof fakeService>
const person = (id: string, role = 'member', display_name = id) => ({ id, display_name, phone: `+8551200000${id.length}`, avatar_url: null, role, is_active: true })
const ROSTER = [person(ME, 'owner', 'Me'), person('ana', 'admin', 'Ana'), person('bo', 'member', 'Bo'), person('cy', 'member', 'Cy')]
const ENROLMENT = { display_name: 'Dara', provisioning_url: 'otpauth://totp/Halvoren:dara?secret=ABC', backup_codes: ['1111-2222', '3333-4444'] }

async function asRole(role: string) {
  await signedInWithTeams()
  useWorkspacesStore().list[0].role = role
  service = fakeService()
  service.answer('/teams/t1/members', { members: ROSTER })
}

const pinia = () => getActivePinia()!

/** Types into a field anywhere in the document; a test id on a wrapper types into its input. */
async function type(id: string, value: string) {
  const found = byTest(id)!
  const input = (found instanceof HTMLInputElement ? found : found.querySelector('input')) as HTMLInputElement
  input.value = value
  input.dispatchEvent(new Event('input'))
  await flushPromises()
}

async function submitNewMember(nickname: string, phone: string) {
  await click(byTest('members-add'))
  await type('add-member-nickname', nickname)
  await type('add-member-phone', phone)
  byTest('add-member-sheet')!.dispatchEvent(new Event('submit'))
  await flushPromises()
}
const requests = (method: string) => service.calls.filter((c) => c.method === method).map((c) => c.path)

beforeEach(() => {
  document.body.innerHTML = ''
  toast.visible = false
})
afterEach(() => vi.unstubAllGlobals())

describe('the members list', () => {
  it('sends a plain member back to the chats', async () => {
    await asRole('member')
    const { router } = await mountScreen(MembersView, { pinia: pinia(), path: '/settings/members' })
    expect(router.currentRoute.value.path).toBe('/chats')
    expect(requests('GET')).toEqual([])
  })

  it('groups by role with counts, filters by the query and opens a member', async () => {
    await asRole('owner')
    const { router, wrapper } = await mountScreen(MembersView, { pinia: pinia(), path: '/settings/members' })
    const sections = [...document.querySelectorAll('[data-section]')].map((s) => [(s as HTMLElement).dataset.section, s.querySelector('[data-section-count]')!.textContent])
    expect(sections).toEqual([['owner', '1'], ['admin', '1'], ['member', '2']])
    expect([...document.querySelectorAll('[data-member]')].map((m) => (m as HTMLElement).dataset.member)).toEqual([ME, 'ana', 'bo', 'cy'])
    expect(byTest('members-count')!.textContent).toBe(translate('settings.memberCount', { count: 4 }))
    await wrapper.find('[data-testid="members-search"] input').setValue('b')
    expect([...document.querySelectorAll('[data-testid="members-results"] [data-member]')].map((m) => (m as HTMLElement).dataset.member)).toEqual(['bo'])
    await wrapper.find('[data-testid="members-search"] input').setValue('zzz')
    expect(byTest('members-results')!.textContent).toContain(translate('memberSearch.noResultsTitle'))
    await wrapper.find('[data-testid="members-search"] input').setValue('')
    await click(document.querySelector('[data-member="bo"]'))
    await vi.waitFor(() => expect(router.currentRoute.value.path).toBe('/settings/members/bo'))
  })

  it('a roster of thousands draws only the rows near the view, and the search reaches one far down', async () => {
    await asRole('owner')
    const many = Array.from({ length: 3000 }, (_, i) => person(`m${i}`, 'member', `Member ${String(i).padStart(4, '0')}`))
    service.answer('/teams/t1/members', { members: [ROSTER[0], ...many] })
    const { wrapper } = await mountScreen(MembersView, { pinia: pinia(), path: '/settings/members' })
    const drawn = document.querySelectorAll('[data-member]').length
    expect(drawn).toBeGreaterThan(5)
    expect(drawn).toBeLessThan(100)
    await wrapper.find('[data-testid="members-search"] input').setValue('Member 2999')
    expect([...document.querySelectorAll('[data-member]')].map((m) => (m as HTMLElement).dataset.member)).toEqual(['m2999'])
  })

  it('adding a new person shows the QR and codes, kept across leaving the screen until Done', async () => {
    await asRole('admin')
    service.answer('/teams/t1/members', ENROLMENT, 200, 'POST')
    const { wrapper } = await mountScreen(MembersView, { pinia: pinia(), path: '/settings/members' })
    await submitNewMember('Dara', '12345678')
    expect(service.bodies('/teams/t1/members', 'POST')).toHaveLength(1)
    expect(byTest('totp-url')!.textContent).toBe(ENROLMENT.provisioning_url)
    expect(byTest('totp-backup-codes')!.textContent).toContain('3333-4444')
    wrapper.unmount()
    document.body.innerHTML = ''
    await mountScreen(MembersView, { pinia: pinia(), path: '/settings/members' })
    expect(byTest('totp-url')!.textContent).toBe(ENROLMENT.provisioning_url)
    await click(byTest('totp-done'))
    expect(useMembersStore().pendingQr).toBeNull()
    expect(byTest('totp-qr-modal')).toBeNull()
  })

  it.each([
    { name: 'an existing account', status: 200, body: { display_name: 'Dara' }, open: false, qr: false, error: '' },
    { name: 'a taken nickname', status: 409, body: { error: 'nickname taken' }, open: true, qr: false, error: translate('settings.nicknameTaken') },
    { name: 'another refusal', status: 400, body: { error: 'phone is invalid' }, open: true, qr: false, error: 'phone is invalid' },
  ])('adding $name', async ({ status, body, open, qr, error }) => {
    await asRole('admin')
    service.answer('/teams/t1/members', body, status, 'POST')
    await mountScreen(MembersView, { pinia: pinia(), path: '/settings/members' })
    await submitNewMember('Dara', '12345678')
    expect([!!byTest('add-member-sheet'), !!byTest('totp-qr-modal'), byTest('add-member-error')?.textContent ?? '']).toEqual([open, qr, error])
  })

  it.each([
    { name: 'a one-letter nickname', nickname: 'D', phone: '12345678', note: translate('settings.nicknameTooShort', { min: 2 }) },
    { name: 'a blank nickname', nickname: '   ', phone: '12345678', note: translate('settings.nicknameRequired') },
    { name: 'a short phone', nickname: 'Dara', phone: '12', note: translate('login.invalidPhone') },
  ])('$name sends nothing', async ({ nickname, phone, note }) => {
    await asRole('admin')
    await mountScreen(MembersView, { pinia: pinia(), path: '/settings/members' })
    await submitNewMember(nickname, phone)
    expect(requests('POST')).toEqual([])
    expect(byTest('add-member-sheet')!.textContent).toContain(note)
  })
})

describe('one member', () => {
  const open = (id: string) => mountScreen(MemberDetailsView, { pinia: pinia(), path: `/settings/members/${id}`, pattern: '/settings/members/:id' })

  it.each([
    { viewer: 'owner', id: 'ana', role: true, reset: true, remove: true, rename: true },
    { viewer: 'admin', id: 'bo', role: true, reset: true, remove: true, rename: false },
    { viewer: 'admin', id: ME, role: false, reset: false, remove: false, rename: false },
  ])('$viewer viewing $id', async ({ viewer, id, role, reset, remove, rename }) => {
    await asRole(viewer)
    if (viewer === 'admin') service.answer('/teams/t1/members', { members: ROSTER.map((m) => (m.id === ME ? { ...m, role: 'admin' } : m)) })
    await open(id)
    expect(['member-role', 'member-reset-totp', 'member-remove', 'member-rename'].map((t) => !!byTest(t))).toEqual([role, reset, remove, rename])
  })

  it('resetting the authenticator asks first and only then shows the new QR code', async () => {
    await asRole('owner')
    service.answer('/teams/t1/members/bo/reset-totp', ENROLMENT, 200, 'POST')
    await open('bo')
    await click(byTest('member-reset-totp'))
    expect(requests('POST')).toEqual([])
    expect(document.querySelector('[role="alertdialog"]')!.textContent).toContain(translate('memberSecurity.resetTitle'))
    await click(dialogConfirm())
    expect(requests('POST')).toEqual(['/teams/t1/members/bo/reset-totp'])
    expect(byTest('totp-qr-modal')!.textContent).toContain(translate('settings.resetTotpTitle'))
  })

  it('promotes at once, asks before demoting, and reports a refusal under the sections', async () => {
    await asRole('owner')
    service.answer('/teams/t1/members/bo', { display_name: 'Bo', role: 'admin' }, 200, 'PATCH')
    await open('bo')
    await click(byTest('member-role')!.querySelector('[data-value="admin"]'))
    expect(service.bodies('/teams/t1/members/bo', 'PATCH')).toEqual([{ role: 'admin' }])
    expect(toast.message).toBe(translate('settings.nowAdmin', { name: 'Bo' }))
    service.answer('/teams/t1/members/bo', { error: 'Not allowed' }, 403, 'PATCH')
    await click(byTest('member-role')!.querySelector('[data-value="member"]'))
    expect(service.bodies('/teams/t1/members/bo', 'PATCH')).toHaveLength(1)
    await click(dialogConfirm())
    expect(service.bodies('/teams/t1/members/bo', 'PATCH')).toEqual([{ role: 'admin' }, { role: 'member' }])
    expect(byTest('member-error')!.textContent).toBe('Not allowed')
    expect(useMembersStore().byId('bo')!.role).toBe('admin')
  })

  it('removes after confirming and goes back to the list', async () => {
    await asRole('owner')
    service.answer('/teams/t1/members/cy', null, 204, 'DELETE')
    const { router } = await open('cy')
    await click(byTest('member-remove'))
    expect(requests('DELETE')).toEqual([])
    await click(dialogConfirm())
    expect(requests('DELETE')).toEqual(['/teams/t1/members/cy'])
    expect(toast.message).toBe(translate('settings.memberRemoved', { name: 'Cy' }))
    expect(router.currentRoute.value.path).toBe('/settings/members')
    expect(useMembersStore().byId('cy')).toBeNull()
  })

  it('the owner renames; an unchanged name sends nothing', async () => {
    await asRole('owner')
    service.answer('/teams/t1/members/ana/nickname', { display_name: 'Anna' }, 200, 'PUT')
    const { wrapper } = await open('ana')
    await click(byTest('member-rename'))
    await click(dialogConfirm())
    expect(requests('PUT')).toEqual([])
    await click(byTest('member-rename'))
    await wrapper.vm.$nextTick()
    await type('nickname-input', 'Anna')
    await click(dialogConfirm())
    expect(service.bodies('/teams/t1/members/ana/nickname', 'PUT')).toEqual([{ nickname: 'Anna' }])
    expect(useMembersStore().byId('ana')!.display_name).toBe('Anna')
    expect(toast.message).toBe(translate('settings.nicknameChanged'))
  })

  it('an unknown member leads back to the list', async () => {
    await asRole('owner')
    const { router } = await open('gone')
    expect(router.currentRoute.value.path).toBe('/settings/members')
  })
})
