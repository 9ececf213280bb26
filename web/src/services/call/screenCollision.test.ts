import { describe, expect, it } from 'vitest'
import { screenCollision } from './screenCollision'

type Step = ['starting'] | ['on', number] | ['remote', string, number] | ['off']

describe('the screen-share collision rule', () => {
  it.each<[string, string, Step[], boolean[]]>([
    ['a remote share ends an old own share', 'b:1', [['starting'], ['on', 0], ['remote', 'a:1', 5000]], [false, true]],
    ['a young own share that sorts first stays', 'a:1', [['starting'], ['on', 0], ['remote', 'b:1', 1999]], [false, false]],
    ['a young own share that sorts after gives way', 'b:1', [['starting'], ['on', 0], ['remote', 'a:1', 1000]], [false, true]],
    ['a share at exactly 2 s gives way whatever the order', 'a:1', [['starting'], ['on', 0], ['remote', 'b:1', 2000]], [false, true]],
    ['a remote share during the start, sorting first, stops the own at its start', 'b:1', [['starting'], ['remote', 'a:1', 0], ['on', 1500]], [false, true]],
    ['a remote share during the start, sorting after, leaves it', 'a:1', [['starting'], ['remote', 'b:1', 0], ['on', 1500]], [false, false]],
    ['one remembered 2 s before the start ended is dropped', 'b:1', [['starting'], ['remote', 'a:1', 0], ['on', 2000]], [false, false]],
    ['a remote share while off changes nothing', 'b:1', [['remote', 'a:1', 0], ['starting'], ['on', 10]], [false, false]],
    ['turning off forgets the remembered share', 'b:1', [['starting'], ['remote', 'a:1', 0], ['off'], ['starting'], ['on', 10]], [false, false]],
  ])('%s', (_name, own, steps, expected) => {
    const rule = screenCollision(() => own)
    const answers: boolean[] = []
    for (const step of steps) {
      if (step[0] === 'starting') rule.starting()
      else if (step[0] === 'off') rule.off()
      else if (step[0] === 'on') answers.push(rule.wentOn(step[1]))
      else answers.push(rule.remotePublished(step[1], step[2]))
    }
    expect(answers).toEqual(expected)
  })
})
