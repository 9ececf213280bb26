import { expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createAppI18n } from '@/i18n'
import type { Message } from '../messageModel'
import * as rowEstimates from '../rowEstimates'
import MessageList from './MessageList.vue'
import { stubListLayout } from './testing/listLayout'

vi.mock('../rowEstimates', async (original) => {
  const actual = await original<typeof rowEstimates>()
  return { ...actual, estimateRowHeight: vi.fn(actual.estimateRowHeight) }
})

stubListLayout()

const messages: Message[] = Array.from({ length: 300 }, (_, i) => ({
  id: `m${i}`,
  seq: i + 1,
  sender_id: 'u2',
  sender_name: 'Dara',
  content: `message ${i}`,
  created_at: new Date(Date.UTC(2026, 2, 2, 10, i)).toISOString(),
  status: 'sent',
}))

it('guesses rows at the width the first list was laid out at, never at a made-up one', async () => {
  const estimate = vi.mocked(rowEstimates.estimateRowHeight)
  const laidOut = rowEstimates.listColumns(800)
  const global = { plugins: [createAppI18n()] }
  for (const opening of ['first', 'second']) {
    estimate.mockClear()
    const wrapper = mount(MessageList, { props: { messages, userId: 'me' }, global })
    await flushPromises()
    const widths = new Set(estimate.mock.calls.map((call) => JSON.stringify(call[3])))
    expect([opening, [...widths]]).toEqual([opening, [JSON.stringify(laidOut)]])
    // Every row is guessed once per open.
    expect(estimate.mock.calls.length).toBeLessThanOrEqual(messages.length + 10)
    wrapper.unmount()
  }
})
