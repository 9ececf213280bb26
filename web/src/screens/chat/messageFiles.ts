// The addresses of the files of some messages, for the look-up of downloaded copies.
import type { ChatMessage } from '@/stores/chat/messageModel'

export const WARMED_MESSAGES = 100

export function fileUrlsOf(messages: readonly ChatMessage[], last = WARMED_MESSAGES): string[] {
  const urls: string[] = []
  for (const m of messages.slice(-last)) {
    for (const url of [m.voice_url, m.file_url, m.file_thumbnail_url]) if (typeof url === 'string' && url) urls.push(url)
    for (const a of m.attachments ?? []) {
      if (a.url) urls.push(a.url)
      if (a.thumbnail_url) urls.push(a.thumbnail_url)
    }
  }
  return urls
}
