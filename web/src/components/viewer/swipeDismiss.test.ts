import { describe, expect, it, vi } from 'vitest'
import { swipeDismiss, type SwipePointer } from './swipeDismiss'

type Step = ['down' | 'move', number, number] | ['end']

function play(steps: Step[], shouldStart = () => true) {
  const onDismiss = vi.fn()
  const prevented: number[] = []
  const gesture = swipeDismiss({ onDismiss, shouldStart, schedule: (run) => run() })
  steps.forEach((step, i) => {
    if (step[0] === 'end') return gesture.onPointerEnd()
    const event: SwipePointer = { clientX: step[1], clientY: step[2], preventDefault: () => prevented.push(i) }
    if (step[0] === 'down') gesture.onPointerDown(event)
    else gesture.onPointerMove(event)
  })
  return { gesture, dismissed: onDismiss.mock.calls.length, prevented }
}

describe('swipeDismiss', () => {
  // The drag starts at the move that decided it, so its distance is measured from there.
  const cases: Array<{ name: string; steps: Step[]; dismissed: number; didDrag: boolean; dragY: number }> = [
    { name: 'a drag of 130 px closes', steps: [['down', 100, 100], ['move', 100, 106], ['move', 100, 236], ['end']], dismissed: 1, didDrag: true, dragY: 130 },
    { name: 'a drag of 100 px springs back', steps: [['down', 100, 100], ['move', 100, 106], ['move', 100, 206], ['end']], dismissed: 0, didDrag: true, dragY: 0 },
    { name: 'exactly the threshold springs back', steps: [['down', 0, 0], ['move', 0, 10], ['move', 0, 130], ['end']], dismissed: 0, didDrag: true, dragY: 0 },
    { name: 'under 5 px nothing is decided', steps: [['down', 0, 0], ['move', 3, 3], ['end']], dismissed: 0, didDrag: false, dragY: 0 },
    { name: 'a sideways move abandons the gesture', steps: [['down', 0, 0], ['move', 20, 6], ['move', 20, 300], ['end']], dismissed: 0, didDrag: false, dragY: 0 },
    { name: 'an upward move abandons the gesture', steps: [['down', 0, 300], ['move', 0, 290], ['move', 0, 600], ['end']], dismissed: 0, didDrag: false, dragY: 0 },
    { name: 'dragging back above the start clamps at 0', steps: [['down', 0, 100], ['move', 0, 110], ['move', 0, 40]], dismissed: 0, didDrag: true, dragY: 0 },
    { name: 'while dragging the distance follows the pointer', steps: [['down', 0, 100], ['move', 0, 110], ['move', 4, 190]], dismissed: 0, didDrag: true, dragY: 80 },
  ]
  it.each(cases)('$name', ({ steps, dismissed, didDrag, dragY }) => {
    const run = play(steps)
    expect(run.dismissed).toBe(dismissed)
    expect(run.gesture.didDrag.value).toBe(didDrag)
    expect(run.gesture.dragY.value).toBe(dragY)
  })

  it('never starts when the owner refuses (zoomed in, on a button)', () => {
    const run = play([['down', 0, 0], ['move', 0, 20], ['move', 0, 400], ['end']], () => false)
    expect([run.dismissed, run.gesture.didDrag.value, run.gesture.dragY.value]).toEqual([0, false, 0])
  })

  it('cancels the page default only while dragging', () => {
    const run = play([['down', 0, 0], ['move', 0, 2], ['move', 0, 10], ['move', 0, 30], ['move', 0, 50]])
    expect(run.prevented).toEqual([3, 4])
  })

  it('reports progress as the drag over twice the threshold, at most 1, with a transform', () => {
    const run = play([['down', 0, 0], ['move', 0, 10], ['move', 0, 130]])
    expect(run.gesture.progress.value).toBe(0.5)
    expect(run.gesture.transform.value).toBe('translate3d(0, 120px, 0)')
    run.gesture.onPointerMove({ clientX: 0, clientY: 900 })
    expect(run.gesture.progress.value).toBe(1)
  })

  it('cancel resets a drag in progress without dismissing; a later end does nothing', () => {
    const run = play([['down', 0, 0], ['move', 0, 10], ['move', 0, 300]])
    run.gesture.cancel()
    run.gesture.onPointerEnd()
    expect([run.dismissed, run.gesture.dragging.value, run.gesture.dragY.value]).toEqual([0, false, 0])
  })

  it('a move waiting for its frame still counts at the end', () => {
    const onDismiss = vi.fn()
    const frames: Array<() => void> = []
    const gesture = swipeDismiss({ onDismiss, schedule: (run) => frames.push(run) })
    gesture.onPointerDown({ clientX: 0, clientY: 0 })
    gesture.onPointerMove({ clientX: 0, clientY: 10 })
    gesture.onPointerMove({ clientX: 0, clientY: 200 })
    expect(gesture.dragY.value).toBe(0)
    gesture.onPointerEnd()
    expect(onDismiss).toHaveBeenCalledOnce()
    expect(frames).toHaveLength(1)
  })
})
