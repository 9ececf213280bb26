import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { getActivePinia } from 'pinia'
import { toast } from '@/components/shell/toast'
import { siteLinks } from '@/services/platform/siteLinks'
import { useAuthStore } from '@/stores/auth'
import { fakeService, ME, signedInWithTeams } from '@/stores/testing/teamStoreFixture'
import { useWorkspacesStore } from '@/stores/workspaces'
import { byTest, click, dialogConfirm, mountScreen, translate } from '../testing/screenMount'
import AccountView from './AccountView.vue'
import { handOffAvatar, takeAvatar } from './avatarHandoff'
import ProfilePhotoView from './ProfilePhotoView.vue'

const fakes = vi.hoisted(() => ({
  opened: [] as string[],
  picked: null as File | Error | null,
  permission: 'granted',
  enable: { enabled: true, blocked: false },
  settingsOpened: 0,
  logouts: 0,
  blob: null as Blob | null,
}))
vi.mock('@/services/platform/inAppBrowser', () => ({ openExternal: async (url: string) => void fakes.opened.push(url) }))
vi.mock('@/services/upload/mediaPicker', () => ({
  pickImage: async () => {
    if (fakes.picked instanceof Error) throw fakes.picked
    return fakes.picked ?? undefined
  },
}))
vi.mock('@/services/notifications/desktopNotifications', () => ({
  notificationPermissionState: async () => fakes.permission,
  setNotificationsEnabled: async () => fakes.enable,
  openNotificationSettings: async () => void fakes.settingsOpened++,
}))
vi.mock('./PhotoCropper.vue', async () => {
  const { defineComponent: define, h } = await import('vue')
  return { default: define({ setup: (_props, { expose }) => (expose({ toBlob: async () => fakes.blob, measure: () => undefined }), () => h('div')) }) }
})

let service: ReturnType<typeof fakeService>
const pinia = () => getActivePinia()!

async function asRole(role: string) {
  await signedInWithTeams()
  useWorkspacesStore().list[0].role = role
  useAuthStore().user = { id: ME, team_id: 't1', role, display_name: 'Sokha Chan', phone: '+85512345678', avatar_url: 'https://s3.halvoren.example/a.jpg' }
  service = fakeService()
  service.answer('/teams/t1/members', { members: [] })
  service.answer('/teams/t1/profile', { avatar_url: 'https://s3.halvoren.example/a.jpg' })
}

const menuItems = () => [...document.querySelectorAll('[role="menuitem"]')].map((item) => (item as HTMLElement).dataset.action)
const requests = (method: string) => service.calls.filter((c) => c.method === method).map((c) => c.path)

beforeEach(() => {
  document.body.innerHTML = ''
  takeAvatar()
  toast.visible = false
  Object.assign(fakes, { opened: [], picked: null, permission: 'granted', enable: { enabled: true, blocked: false }, settingsOpened: 0, blob: null })
})
afterEach(() => vi.unstubAllGlobals())

describe('the account tab', () => {
  it.each([
    { role: 'owner', menu: ['logout', 'delete-team'], members: true },
    { role: 'admin', menu: ['logout'], members: true },
    { role: 'member', menu: ['logout'], members: false },
  ])('a $role sees $menu and the members row: $members', async ({ role, menu, members }) => {
    await asRole(role)
    await mountScreen(AccountView, { pinia: pinia(), path: '/account' })
    await click(byTest('account-more'))
    expect(menuItems()).toEqual(menu)
    expect(!!byTest('account-members')).toBe(members)
    expect(byTest('account-version')!.textContent).toBe(translate('account.desktopVersion', { version: '1.1.14' }))
  })

  it('the rows lead to their pages, the legal rows to the build addresses', async () => {
    await asRole('admin')
    const { router } = await mountScreen(AccountView, { pinia: pinia(), path: '/account' })
    for (const [row, path] of [['account-members', '/settings/members'], ['account-devices', '/settings/devices'], ['account-settings', '/settings']]) {
      await click(byTest(row))
      expect(router.currentRoute.value.path).toBe(path)
    }
    await click(byTest('account-privacy'))
    await click(byTest('account-terms'))
    expect(fakes.opened).toEqual([siteLinks.privacy, siteLinks.terms])
  })

  it('logout asks, then signs out and goes to the start', async () => {
    await asRole('member')
    const logout = vi.spyOn(useAuthStore(), 'logout').mockResolvedValue()
    const { router } = await mountScreen(AccountView, { pinia: pinia(), path: '/account' })
    await click(byTest('account-more'))
    await click(document.querySelector('[data-action="logout"]'))
    expect(logout).not.toHaveBeenCalled()
    await click(dialogConfirm())
    expect(logout).toHaveBeenCalledOnce()
    expect(router.currentRoute.value.path).toBe('/')
  })

  it('the nickname: unchanged sends nothing, a change is sent and shown', async () => {
    await asRole('member')
    service.answer('/teams/t1/profile/nickname', { display_name: 'Sokha' }, 200, 'PUT')
    await mountScreen(AccountView, { pinia: pinia(), path: '/account' })
    await click(byTest('account-edit-nickname'))
    await click(dialogConfirm())
    expect(requests('PUT')).toEqual([])
    await click(byTest('account-edit-nickname'))
    const input = byTest('nickname-input') as HTMLInputElement
    input.value = 'Sokha'
    input.dispatchEvent(new Event('input'))
    await click(dialogConfirm())
    expect(service.bodies('/teams/t1/profile/nickname', 'PUT')).toEqual([{ nickname: 'Sokha' }])
    expect(useWorkspacesStore().currentNickname).toBe('Sokha')
    expect(toast.message).toBe(translate('settings.nicknameChanged'))
  })

  it.each([
    { name: '1 code point', text: 'S', note: translate('settings.nicknameTooShort', { min: 2 }) },
    { name: '33 code points', text: 'x'.repeat(33), note: translate('settings.nicknameTooLong', { max: 32 }) },
    { name: 'only blanks', text: '     ', note: translate('settings.nicknameRequired') },
  ])('a nickname of $name is refused without a request', async ({ text, note }) => {
    await asRole('member')
    await mountScreen(AccountView, { pinia: pinia(), path: '/account' })
    await click(byTest('account-edit-nickname'))
    const input = byTest('nickname-input') as HTMLInputElement
    input.value = text
    input.dispatchEvent(new Event('input'))
    await click(dialogConfirm())
    expect(requests('PUT')).toEqual([])
    expect(byTest('nickname-note')!.textContent?.trim()).toBe(note)
  })

  it('removing the photo asks, then deletes it and shows the initials', async () => {
    await asRole('member')
    service.answer('/teams/t1/profile/avatar', null, 204, 'DELETE')
    await mountScreen(AccountView, { pinia: pinia(), path: '/account' })
    await click(byTest('account-avatar'))
    await click(document.querySelector('[data-action="remove"]'))
    expect(requests('DELETE')).toEqual([])
    await click(dialogConfirm())
    expect(requests('DELETE')).toEqual(['/teams/t1/profile/avatar'])
    expect(useAuthStore().user!.avatar_url).toBeNull()
  })

  it.each([
    { name: 'an image', picked: new File(['x'], 'me.png', { type: 'image/png' }), path: '/account/photo', message: null },
    { name: 'not an image', picked: new Error('selected file is not an image'), path: '/account', message: translate('account.notAnImage') },
    { name: 'nothing', picked: null, path: '/account', message: null },
  ])('choosing $name', async ({ picked, path, message }) => {
    await asRole('member')
    fakes.picked = picked
    const { router } = await mountScreen(AccountView, { pinia: pinia(), path: '/account' })
    await click(byTest('account-avatar'))
    await click(document.querySelector('[data-action="choose"]'))
    expect(router.currentRoute.value.path).toBe(path)
    expect(toast.visible ? toast.message : null).toBe(message)
  })

  it('turning notifications on while the system blocks them leaves the switch off and offers the settings', async () => {
    await asRole('member')
    fakes.enable = { enabled: false, blocked: true }
    await mountScreen(AccountView, { pinia: pinia(), path: '/account' })
    const toggle = byTest('account-notifications') as HTMLInputElement
    toggle.checked = false
    await click(toggle)
    expect(toggle.checked).toBe(false)
    expect(document.querySelector('[role="alertdialog"]')!.textContent).toContain(translate('account.notificationsBlockedTitle'))
    await click(dialogConfirm())
    expect(fakes.settingsOpened).toBe(1)
  })

  it('deleting the team: only the exact name enables it; the result cannot be dismissed; Done leaves the team', async () => {
    await asRole('owner')
    service.answer('/teams/t1', { statement: 'The team One and all its data were deleted.', destroyed_at: new Date().toISOString() }, 200, 'DELETE')
    const leave = vi.spyOn(useWorkspacesStore(), 'leave').mockResolvedValue()
    await mountScreen(AccountView, { pinia: pinia(), path: '/account' })
    await click(byTest('account-more'))
    await click(document.querySelector('[data-action="delete-team"]'))
    const name = byTest('delete-team-name') as HTMLInputElement
    for (const [typed, enabled] of [['one', false], ['', false], ['  One ', true]] as const) {
      name.value = typed
      name.dispatchEvent(new Event('input'))
      await flushPromises()
      expect(dialogConfirm().hasAttribute('disabled')).toBe(!enabled)
    }
    await click(dialogConfirm())
    expect(service.bodies('/teams/t1', 'DELETE')).toEqual([{ confirm_name: 'One' }])
    expect(byTest('team-deleted-dialog')!.textContent).toContain('all its data were deleted')
    await click(byTest('alert-backdrop'))
    expect(byTest('team-deleted-dialog')).not.toBeNull()
    await click(dialogConfirm())
    expect(leave).toHaveBeenCalledWith('t1', 'teamDeleted')
  })
})

describe('the photo screen', () => {
  it('without a picked picture it goes back to the account tab', async () => {
    await asRole('member')
    const { router } = await mountScreen(ProfilePhotoView, { pinia: pinia(), path: '/account/photo' })
    await flushPromises()
    expect(router.currentRoute.value.path).toBe('/account')
  })

  it('uploads the crop as avatar.jpg, sets it as the photo and keeps the answer', async () => {
    await asRole('member')
    fakes.blob = new Blob(['jpeg'], { type: 'image/jpeg' })
    service.answer('/teams/t1/upload/avatar', { url: 'https://s3.halvoren.example/new.jpg', name: 'avatar.jpg', size: 4, mime_type: 'image/jpeg' }, 200, 'POST')
    service.answer('/teams/t1/profile/avatar', { avatar_url: 'https://s3.halvoren.example/new.jpg?sig=1' }, 200, 'PUT')
    handOffAvatar(new File(['png'], 'me.png', { type: 'image/png' }))
    await mountScreen(ProfilePhotoView, { pinia: pinia(), path: '/account/photo' })
    await click(byTest('photo-save'))
    const upload = service.calls.find((c) => c.path === '/teams/t1/upload/avatar')!.body as FormData
    expect([(upload.get('file') as File).name, upload.get('mime_type')]).toEqual(['avatar.jpg', 'image/jpeg'])
    expect(service.bodies('/teams/t1/profile/avatar', 'PUT')).toEqual([{ avatar_url: 'https://s3.halvoren.example/new.jpg' }])
    expect(useAuthStore().user!.avatar_url).toBe('https://s3.halvoren.example/new.jpg?sig=1')
  })

  it('a crop that gives nothing keeps the old photo and says so', async () => {
    await asRole('member')
    handOffAvatar(new File(['png'], 'me.png', { type: 'image/png' }))
    await mountScreen(ProfilePhotoView, { pinia: pinia(), path: '/account/photo' })
    await click(byTest('photo-save'))
    expect(requests('POST')).toEqual([])
    expect([toast.message, toast.kind]).toEqual(['crop failed', 'error'])
    expect(useAuthStore().user!.avatar_url).toBe('https://s3.halvoren.example/a.jpg')
  })
})

