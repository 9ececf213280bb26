import { defineComponent, type Component } from 'vue'
import type { ScreenName } from './routeTable'

// Screens live under src/screens, one file per screen named after its component (for example
// src/screens/chat/ChatView.vue). Each becomes its own lazy chunk.
const screenModules = import.meta.glob<{ default: Component }>('../screens/**/*View.vue')

function fileName(path: string): string {
  return path.slice(path.lastIndexOf('/') + 1)
}

export function screenPath(screen: ScreenName): string | undefined {
  return Object.keys(screenModules).find((path) => fileName(path) === `${screen}.vue`)
}

// Seam: a screen that has not been written yet renders nothing, so its route still resolves.
const NotBuiltYet = defineComponent({ name: 'ScreenNotBuiltYet', render: () => null })

export function screenLoader(screen: ScreenName): () => Promise<Component> {
  const path = screenPath(screen)
  const load = path ? screenModules[path] : undefined
  if (!load) return () => Promise.resolve(NotBuiltYet)
  return () => load().then((module) => module.default)
}
