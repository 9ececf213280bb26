// A sign-in session's device name and kind, read from its platform and user agent.
import { Globe, Monitor, Smartphone, type LucideIcon } from 'lucide-vue-next'

export type DeviceKind = 'phone' | 'desktop' | 'web'

export interface DeviceName {
  /** Null when nothing could be read: the screen shows "Unknown device". */
  name: string | null
  kind: DeviceKind
  icon: LucideIcon
}

const SYSTEMS: ReadonlyArray<[RegExp, string]> = [
  [/Windows/, 'Windows'],
  [/iPhone|iPad/, 'iOS'],
  // Before Linux: Android agents name Linux too.
  [/Android/, 'Android'],
  [/Mac OS X|Macintosh/, 'macOS'],
  [/CrOS/, 'ChromeOS'],
  [/Linux/, 'Linux'],
]

// Edge and Opera name Chrome too, and Chrome names Safari: the first match wins.
const BROWSERS: ReadonlyArray<[RegExp, string]> = [
  [/Edg\//, 'Edge'],
  [/OPR\//, 'Opera'],
  [/Firefox\//, 'Firefox'],
  [/Chrome\//, 'Chrome'],
  [/Safari\//, 'Safari'],
]

const firstMatch = (agent: string, table: ReadonlyArray<[RegExp, string]>) => table.find(([test]) => test.test(agent))?.[1] ?? null

export const systemName = (agent: string) => firstMatch(agent, SYSTEMS)
export const browserName = (agent: string) => firstMatch(agent, BROWSERS)

export function phoneName(agent: string): string | null {
  const android = /Android (\d+(?:\.\d+)?)(?:; ([^;)]*))?/.exec(agent)
  if (android) {
    const model = (android[2] ?? '').replace(/\s+Build\/.*$/, '').trim()
    const system = `Android ${android[1]}`
    return model && model !== 'K' ? `${model} · ${system}` : system
  }
  const apple = /(iPhone|iPad).*?OS (\d+)(?:_(\d+))?/.exec(agent)
  if (apple) return `${apple[1]} · iOS ${apple[2]}${apple[3] ? `.${apple[3]}` : ''}`
  if (/Macintosh/.test(agent)) return 'iPad'
  return null
}

export function deviceName(platform: string | null | undefined, userAgent: string | null | undefined): DeviceName {
  const agent = String(userAgent ?? '')
  if (platform === 'android' || platform === 'ios') return { name: phoneName(agent), kind: 'phone', icon: Smartphone }
  if (platform === 'desktop') return { name: systemName(agent), kind: 'desktop', icon: Monitor }
  const parts = [browserName(agent), systemName(agent)].filter((part): part is string => !!part)
  return { name: parts.length ? parts.join(' · ') : null, kind: 'web', icon: Globe }
}
