// The emoji picker's catalogue and the user's recently used emojis.
import { readonly, ref } from 'vue'
import { PREF } from '@/services/storage/preferenceKeys'
import { getPref, setPref } from '@/services/storage/keyValueStore'

export interface EmojiEntry {
  emoji: string
  name: string
}

export interface EmojiCategory {
  id: string
  emojis: EmojiEntry[]
}

function entries(list: string): EmojiEntry[] {
  return list.split(', ').map((item) => {
    const space = item.indexOf(' ')
    return { emoji: item.slice(0, space), name: item.slice(space + 1) }
  })
}

export const emojiCategories: readonly EmojiCategory[] = [
  {
    id: 'smileys',
    emojis: entries(
      '😀 grin, 😃 smile, 😄 happy, 😁 beam, 😆 laugh squint, 😅 sweat laugh, 🤣 rolling laugh, 😂 tears of joy, 🙂 slight smile, 🙃 upside down, 😉 wink, 😊 blush, 😍 heart eyes, 🥰 in love, 😘 kiss, 😋 yum, 😜 tongue wink, 🤪 zany, 🤗 hug, 🤔 thinking, 🤨 raised eyebrow, 😐 neutral, 😌 relieved, 😴 sleeping, 😪 sleepy, 😮 wow, 😯 hushed, 😲 astonished, 😢 sad, 😭 crying, 😤 triumph, 😡 angry, 🥺 pleading, 😳 flushed, 😱 screaming, 🤯 mind blown',
    ),
  },
  {
    id: 'gestures',
    emojis: entries(
      '👍 thumbs up, 👎 thumbs down, 👌 ok hand, 🤌 pinched fingers, ✌️ victory, ✍️ writing hand, 🤞 crossed fingers, 🤝 handshake, 🙏 thanks, 👏 clap, 🙌 raised hands, 💪 strong, 👋 wave, 🤙 call me, 🫶 heart hands',
    ),
  },
  {
    id: 'hearts',
    emojis: entries(
      '❤️ heart, 🧡 orange heart, 💛 yellow heart, 💚 green heart, 💙 blue heart, 💜 purple heart, 🖤 black heart, 🤍 white heart, 💔 broken heart, 💕 two hearts',
    ),
  },
  {
    id: 'celebration',
    emojis: entries(
      '🎉 party, 🎊 confetti, 🥳 partying face, 🎂 birthday cake, 🎁 gift, ✨ sparkles, 🔥 fire, ⭐ star, 🏆 trophy, 🚀 rocket, 💯 hundred',
    ),
  },
  {
    id: 'animals',
    emojis: entries('🐶 dog, 🐱 cat, 🐭 mouse, 🐰 rabbit, 🦊 fox, 🐻 bear, 🐼 panda, 🐨 koala, 🐯 tiger, 🦁 lion, 🐷 pig, 🐸 frog'),
  },
  {
    id: 'food',
    emojis: entries('🍕 pizza, 🍔 burger, 🍟 fries, 🍿 popcorn, 🍩 donut, 🍪 cookie, 🍰 cake, 🍎 apple, 🍌 banana, ☕ coffee, 🍺 beer, 🥂 cheers'),
  },
  {
    id: 'symbols',
    emojis: entries(
      '✅ check, ❌ cross, ⚠️ warning, ❓ question, ❗ exclamation, 💡 idea, 📌 pin, 👀 eyes, 💬 speech, 🔔 bell, ⏰ alarm clock, 💤 zzz, 🙈 see no evil, 💩 poop',
    ),
  },
]

const byEmoji = new Map(emojiCategories.flatMap((c) => c.emojis.map((e) => [e.emoji, e] as const)))

export function findEmoji(emoji: string): EmojiEntry | undefined {
  return byEmoji.get(emoji)
}

const RECENT_KEY = PREF.recentEmojis
const RECENT_LIMIT = 8
const recent = ref<string[]>([])
let loadStarted = false

export const recentEmojis = readonly(recent)

function storedRecent(text: string | null): string[] {
  try {
    const value: unknown = text ? JSON.parse(text) : []
    if (!Array.isArray(value)) return []
    const out: string[] = []
    for (const item of value) {
      if (typeof item === 'string' && byEmoji.has(item) && !out.includes(item)) out.push(item)
      if (out.length === RECENT_LIMIT) break
    }
    return out
  } catch {
    return []
  }
}

/** Reads the stored list once per page life; notes made before it stay first. */
export async function loadRecentEmojis(): Promise<void> {
  if (loadStarted) return
  loadStarted = true
  let stored: string[] = []
  try {
    stored = storedRecent(await getPref(RECENT_KEY))
  } catch {
    stored = []
  }
  const current = recent.value
  recent.value = [...current, ...stored.filter((e) => !current.includes(e))].slice(0, RECENT_LIMIT)
}

export function noteRecentEmoji(emoji: string): void {
  if (!byEmoji.has(emoji)) return
  recent.value = [emoji, ...recent.value.filter((e) => e !== emoji)].slice(0, RECENT_LIMIT)
  void persistRecent()
}

// Written only after the stored list was merged in, so an early note cannot overwrite it.
async function persistRecent(): Promise<void> {
  await loadRecentEmojis()
  await setPref(RECENT_KEY, JSON.stringify(recent.value)).catch(() => undefined)
}
