import { describe, expect, it } from 'vitest'
import { deviceName } from './deviceNames'

const CHROME_WIN = 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36'

describe('device names', () => {
  it.each([
    { platform: 'android', agent: 'Mozilla/5.0 (Linux; Android 14; Pixel 8 Build/UQ1A.240205.004) AppleWebKit/537.36', name: 'Pixel 8 · Android 14', kind: 'phone' },
    { platform: 'android', agent: 'Mozilla/5.0 (Linux; Android 10; K) AppleWebKit/537.36 Chrome/120.0 Mobile Safari/537.36', name: 'Android 10', kind: 'phone' },
    { platform: 'android', agent: 'Dalvik/2.1.0 (Linux; U; Android 13.1)', name: 'Android 13.1', kind: 'phone' },
    { platform: 'ios', agent: 'Mozilla/5.0 (iPhone; CPU iPhone OS 17_2 like Mac OS X)', name: 'iPhone · iOS 17.2', kind: 'phone' },
    { platform: 'ios', agent: 'Mozilla/5.0 (iPad; CPU OS 16 like Mac OS X)', name: 'iPad · iOS 16', kind: 'phone' },
    { platform: 'ios', agent: 'Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15', name: 'iPad', kind: 'phone' },
    { platform: 'ios', agent: 'curl/8.0', name: null, kind: 'phone' },
    { platform: 'desktop', agent: 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)', name: 'Linux', kind: 'desktop' },
    { platform: 'web', agent: `${CHROME_WIN} Edg/120.0`, name: 'Edge · Windows', kind: 'web' },
    { platform: 'web', agent: `${CHROME_WIN} OPR/105.0`, name: 'Opera · Windows', kind: 'web' },
    { platform: 'web', agent: CHROME_WIN, name: 'Chrome · Windows', kind: 'web' },
    { platform: 'web', agent: 'Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:121.0) Gecko/20100101 Firefox/121.0', name: 'Firefox · Windows', kind: 'web' },
    { platform: 'web', agent: 'Mozilla/5.0 (Macintosh; Intel Mac OS X 14_2) AppleWebKit/605.1.15 Version/17.2 Safari/605.1.15', name: 'Safari · macOS', kind: 'web' },
    { platform: 'web', agent: 'Mozilla/5.0 (X11; CrOS x86_64 14541.0.0) Chrome/120.0', name: 'Chrome · ChromeOS', kind: 'web' },
    { platform: 'web', agent: 'SomeBot/1.0', name: null, kind: 'web' },
    { platform: null, agent: null, name: null, kind: 'web' },
  ])('$platform: $agent', ({ platform, agent, name, kind }) => {
    const device = deviceName(platform, agent)
    expect([device.name, device.kind]).toEqual([name, kind])
  })
})
