import { beforeEach, describe, expect, it } from 'vitest'
import * as prefs from '@/services/storage/keyValueStore'
import { forgetHeldOutboxes, listOutbox } from './outbox'
import { discardFrame, dropMemoryQueue, parkFrame } from './pendingFrames'

const frame = (temp: string) => ({ type: 'send_message', payload: { channel_id: 'c', content: temp, temp_id: temp } })
const stored = async (team: string) => (await listOutbox(team)).map((item) => (item.payload.payload as { temp_id: string }).temp_id)

beforeEach(async () => {
  await prefs.clearPrefs()
  forgetHeldOutboxes()
  dropMemoryQueue()
})

describe('a discarded message never leaves the device', () => {
  it.each([
    { name: 'parked in a team outbox', team: 't1', parked: ['local-1', 'local-2', 'local-3'], discard: 'local-2', left: ['local-1', 'local-3'] },
    { name: 'the only one parked', team: 't1', parked: ['local-1'], discard: 'local-1', left: [] },
    { name: 'an id that was never parked', team: 't1', parked: ['local-1'], discard: 'local-9', left: ['local-1'] },
  ])('$name', async ({ team, parked, discard, left }) => {
    for (const temp of parked) parkFrame(team, frame(temp))
    await discardFrame(team, discard)
    expect(await stored(team)).toEqual(left)
  })

  it('drops a frame still held in memory before a team is known', async () => {
    parkFrame(null, frame('local-1'))
    parkFrame(null, frame('local-2'))
    await discardFrame(null, 'local-1')
    parkFrame('t1', frame('local-3'))
    await discardFrame('t1', 'none')
    expect(await stored('t1')).toEqual(['local-2', 'local-3'])
  })
})
