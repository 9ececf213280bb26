import { describe, expect, it } from 'vitest'
import { createRecorderGesture, type GestureEvent } from './recorderGesture'
import { barFill, cancelMotion, playerBarHeight, playProgress, recordingClock, waveHeights } from './voiceVisuals'

type Step = ['down' | 'move', number, number] | ['up'] | ['cancel'] | ['record'] | ['lock']

/** Runs pointer steps against a composer that starts and locks the recording as told. */
function run(steps: Step[], start: { recording?: boolean; locked?: boolean } = {}) {
  const view = { recording: !!start.recording, locked: !!start.locked }
  const events: GestureEvent[] = []
  const gesture = createRecorderGesture(
    { recording: () => view.recording, locked: () => view.locked },
    (e) => {
      events.push(e)
      if (e[0] === 'start') view.recording = true
      if (e[0] === 'lock') view.locked = true
      if (e[0] === 'stop' || e[0] === 'cancel') view.recording = false
    },
  )
  for (const step of steps) {
    if (step[0] === 'down') gesture.down(step[1], step[2])
    else if (step[0] === 'move') gesture.move(step[1], step[2])
    else if (step[0] === 'up') gesture.up()
    else if (step[0] === 'cancel') gesture.cancel()
  }
  return { events, gesture }
}

describe('record button gesture', () => {
  it.each<[string, Step[], GestureEvent[]]>([
    ['press and release sends', [['down', 100, 100], ['up']], [['start'], ['stop']]],
    [
      'sliding 90 px left and releasing cancels',
      [['down', 100, 100], ['move', 40, 100], ['move', 10, 100], ['up']],
      [['start'], ['cancel-progress', 0.75], ['cancel-progress', 1], ['cancel-intent', true], ['cancel']],
    ],
    [
      'sliding back before releasing sends',
      [['down', 100, 100], ['move', 15, 100], ['move', 60, 100], ['up']],
      [['start'], ['cancel-progress', 1], ['cancel-intent', true], ['cancel-progress', 0.5], ['cancel-intent', false], ['stop']],
    ],
    [
      'sliding 70 px up locks, and the release then does nothing',
      [['down', 100, 100], ['move', 100, 70], ['move', 100, 30], ['up']],
      [['start'], ['cancel-progress', 0], ['cancel-intent', false], ['cancel-progress', 0], ['lock']],
    ],
    ['a cancelled pointer cancels', [['down', 100, 100], ['cancel']], [['start'], ['cancel']]],
    ['moving to the right is not a cancel', [['down', 100, 100], ['move', 300, 100], ['up']], [['start'], ['cancel-progress', 0], ['stop']]],
  ])('%s', (_name, steps, expected) => {
    expect(run(steps).events).toEqual(expected)
  })

  it('a press on a locked recording does nothing', () => {
    expect(run([['down', 100, 100], ['up']], { recording: true, locked: true }).events).toEqual([])
  })

  it('moves the button within 80 px left and 60 px up', () => {
    const { gesture } = run([['down', 100, 100], ['move', -50, 59]])
    expect({ ...gesture.offset }).toEqual({ x: -80, y: -41 })
  })
})

describe('voice visuals', () => {
  it.each([
    ['pads in front with low bars', [1, 0.5], 4, [12, 12, 100, 56]],
    ['keeps the last samples and clamps them', [0.5, 2, -1, 0], 3, [100, 12, 12]],
    ['shows low bars for no samples', [], 2, [12, 12]],
  ])('wave heights %s', (_name, samples, bars, heights) => {
    expect(waveHeights(samples, bars)).toEqual(heights)
  })

  it.each([
    [0, '00:00'],
    [59_999, '00:59'],
    [61_000, '01:01'],
    [300_000, '05:00'],
  ])('recording clock of %s ms is %s', (ms, text) => {
    expect(recordingClock(ms)).toBe(text)
  })

  it.each([
    [0, { shiftPx: -0, contentOpacity: 1, binScale: 0.6, binOpacity: 0.35 }],
    [0.5, { shiftPx: -16, contentOpacity: 0.7, binScale: 0.8, binOpacity: 0.675 }],
    [2, { shiftPx: -32, contentOpacity: 0.4, binScale: 1, binOpacity: 1 }],
  ])('cancel motion at %s', (p, motion) => {
    const got = cancelMotion(p)
    for (const [key, value] of Object.entries(motion)) expect(got[key as keyof typeof got]).toBeCloseTo(value)
  })

  it.each([
    [0, 4, 0, { kind: 'muted' }],
    [0, 4, 0.25, { kind: 'primary' }],
    [1, 4, 0.25, { kind: 'muted' }],
    [1, 4, 0.375, { kind: 'split', percent: 50 }],
    [3, 4, 1, { kind: 'primary' }],
  ])('bar %s of %s at %s', (i, n, p, fill) => {
    expect(barFill(i, n, p)).toEqual(fill)
  })

  it.each([
    [3, 12, 0.25],
    [30, 12, 1],
    [3, 0, 0],
    [3, null, 0],
  ])('progress of %s s in %s s is %s', (t, d, p) => {
    expect(playProgress(t, d)).toBe(p)
  })

  it.each([
    [0, 20],
    [0.1, 20],
    [0.5, 50],
    [1.4, 100],
  ])('player bar of %s is %s %% high', (v, h) => {
    expect(playerBarHeight(v)).toBe(h)
  })
})
