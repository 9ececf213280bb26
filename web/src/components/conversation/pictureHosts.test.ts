// Every place that shows a picture from a message fetches it only from our own hosts.
import { afterEach, describe, expect, it } from 'vitest'
import { enableAutoUnmount, mount } from '@vue/test-utils'
import { createAppI18n } from '@/i18n'
import ReplyBanner from '@/components/composer/ReplyBanner.vue'
import MediaThumb from '@/components/inbox/MediaThumb.vue'
import ThreadRootCard from '@/components/thread/ThreadRootCard.vue'
import type { Message } from './messageModel'

enableAutoUnmount(afterEach)
const global = { plugins: [createAppI18n()] }

const OURS = 'http://localhost:8080/files/beach.jpg'
const THEIRS = 'https://tracker.example/pixel.jpg'
const picture = (url: string): Message => ({
  id: 'm-1',
  channel_id: 'c-1',
  sender_id: 'u-2',
  sender_name: 'Dara',
  content: '',
  created_at: '2026-01-01T09:00:00Z',
  file_url: url,
  file_name: 'beach.jpg',
  file_mime_type: 'image/jpeg',
  file_size: 1200,
})
const video = (poster: string): Message => ({ ...picture(OURS.replace('.jpg', '.mp4')), file_mime_type: 'video/mp4', file_thumbnail_url: poster })

const places = {
  'thread root card': (m: Message) => mount(ThreadRootCard, { props: { msg: m, selfId: 'me' }, global }),
  'inbox thumbnail': (m: Message) => mount(MediaThumb, { props: { source: m }, global }),
  'reply banner': (m: Message) => mount(ReplyBanner, { props: { message: m }, global }),
}

describe.each(Object.entries(places))('%s', (_name, place) => {
  it.each([
    ['a picture on our host', picture(OURS), OURS],
    ['a picture elsewhere', picture(THEIRS), null],
    ['a video poster elsewhere', video(THEIRS), null],
  ])('%s', (_case, message, want) => {
    const img = place(message).find('img')
    expect(img.exists() ? img.attributes('src') : null).toBe(want)
  })
})
