// A change to a held list runs on the plain array and is announced once afterwards: through the
// reactive proxy every shifted element would be its own change, and a page put in front of ten
// thousand messages would cost ten thousand of them.
import { toRaw } from 'vue'
import { trigger, TriggerOpTypes } from '@vue/reactivity'
import type { ChatMessage } from './messageModel'

export function changeList<T>(list: ChatMessage[], change: (plain: ChatMessage[]) => T): T {
  const plain = toRaw(list)
  const result = change(plain)
  trigger(plain, TriggerOpTypes.CLEAR)
  return result
}
