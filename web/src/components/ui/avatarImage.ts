import { computed, ref, toValue, watch, type MaybeRefOrGetter } from 'vue'
import { useCachedPicture } from './kitMediaSources'

/** A face picture through the download cache; a load error falls back until the URL changes. */
export function avatarImage(url: MaybeRefOrGetter<string | null | undefined>) {
  const src = useCachedPicture(url, { kind: 'thumbnail', priority: 'low' })
  const failed = ref(false)
  watch(
    () => toValue(url),
    () => {
      failed.value = false
    },
  )
  const show = computed(() => !!toValue(url) && !!src.value && !failed.value)
  const onError = () => {
    failed.value = true
  }
  return { src, show, onError }
}
