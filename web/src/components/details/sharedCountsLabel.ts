// The "12 media · 3 files" line under a conversation's name, from the service's shared counts.
import { computed, ref } from 'vue'
import { useI18n } from 'vue-i18n'
import { apiGet } from '@/services/api'
import { channelPath, isFiniteNumber, isRecord } from '@/stores/storeSupport'

interface Counts {
  media: number
  files: number
  links: number
}

const NONE: Counts = { media: 0, files: 0, links: 0 }

export function sharedCountsLabel(team: () => string, channel: () => string) {
  const { t } = useI18n()
  const counts = ref<Counts>(NONE)
  let shown = ''

  async function load(): Promise<void> {
    const id = channel()
    if (id !== shown) counts.value = NONE
    shown = id
    if (!id || !team()) return
    try {
      const answer = await apiGet(`${channelPath(team(), id)}/shared-counts`)
      if (channel() !== id || !isRecord(answer)) return
      const n = (v: unknown) => (isFiniteNumber(v) && v > 0 ? Math.floor(v) : 0)
      counts.value = { media: n(answer.media), files: n(answer.files), links: n(answer.links) }
    } catch {
      // The line is a courtesy: without counts it stays empty.
    }
  }

  const label = computed(() => {
    const c = counts.value
    const parts: [number, string][] = [
      [c.media, 'sharedContent.countMedia'],
      [c.files, 'sharedContent.countFiles'],
      [c.links, 'sharedContent.countLinks'],
    ]
    return parts
      .filter(([n]) => n > 0)
      .map(([n, key]) => t(key, { count: n }, n))
      .join(' · ')
  })
  return { label, load }
}
