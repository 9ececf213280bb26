// Whether the desktop sidebar is collapsed; kept across restarts until sign-out.
import { ref } from 'vue'
import { getPref, setPref } from '@/services/storage/keyValueStore'
import { PREF, readOffSwitch } from '@/services/storage/preferenceKeys'

export const sidebarCollapsed = ref(false)

export async function loadSidebarCollapsed(): Promise<void> {
  sidebarCollapsed.value = readOffSwitch(await getPref(PREF.sidebarCollapsed))
}

export async function setSidebarCollapsed(collapsed: boolean): Promise<void> {
  sidebarCollapsed.value = collapsed
  await setPref(PREF.sidebarCollapsed, String(collapsed))
}
