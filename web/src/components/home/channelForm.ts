// What the create and edit sheets of a channel share: the name and description fields, the name
// kept to its limit in code points, the form and request failures, and one submission at a time.
import { computed, ref } from 'vue'
import type { z } from 'zod'
import type { Translate } from '@/utils/text/translate'
import { clampName, codePointLength, formErrorText, requestErrorText } from './channelNameRule'

export function channelForm(t: Translate, close: () => void) {
  const name = ref('')
  const description = ref('')
  const formError = ref('')
  const requestError = ref('')
  const busy = ref(false)
  const nameField = ref<HTMLInputElement | null>(null)
  const count = computed(() => codePointLength(name.value))

  function reset(values: { name: string; description: string }) {
    name.value = values.name
    description.value = values.description
    formError.value = ''
    requestError.value = ''
  }

  // The field keeps at most the limit in code points, the unit of the rule and the counter.
  function onName(event: Event) {
    const input = event.target as HTMLInputElement
    const kept = clampName(input.value)
    if (kept !== input.value) input.value = kept
    name.value = kept
    formError.value = ''
  }

  /** Checks the fields with `schema`, then runs `action` once; a refusal shows under `failureKey`. */
  async function submit<T extends z.ZodTypeAny>(schema: T, action: (checked: z.output<T>) => Promise<unknown>, failureKey: string) {
    if (busy.value) return
    const checked = schema.safeParse({ name: name.value, description: description.value })
    if (!checked.success) {
      formError.value = formErrorText(checked.error, t)
      return
    }
    busy.value = true
    requestError.value = ''
    try {
      await action(checked.data)
      busy.value = false
      close()
    } catch (failure) {
      requestError.value = requestErrorText(failure, failureKey, t)
    } finally {
      busy.value = false
    }
  }

  return { name, description, formError, requestError, busy, nameField, count, reset, onName, submit }
}
