import { test } from 'node:test'
import assert from 'node:assert/strict'
import { launch, mainWindow, x, waitUntil, activateAction, countProcesses } from '../lib/desktop.mjs'

async function stop(p) {
  p.child.kill()
  await p.exited
  p.home.remove()
}

test('window facts: 1200x800 initially, 900x600 at least', async () => {
  const p = launch()
  try {
    const id = await mainWindow()
    assert.equal(await x('geometry', id), '1200 800 900 600')
  } finally {
    await stop(p)
  }
})

test('a close request hides the window; Open shows it; Quit ends with 0 while hidden', async () => {
  const p = launch()
  const id = await mainWindow()
  await x('close', id)
  await waitUntil(async () => (await x('state', id)) === 'unmapped', 'the window to hide')
  assert.equal(p.child.exitCode, null, 'the process keeps running')

  await activateAction('open')
  await waitUntil(async () => (await x('state', id)) === 'viewable', 'the window to show again')

  await x('close', id)
  await waitUntil(async () => (await x('state', id)) === 'unmapped', 'the window to hide again')
  await activateAction('quit')
  const { code } = await p.exited
  assert.equal(code, 0)
  p.home.remove()
})

test('a second launch, with arguments, hands over to the running window and ends with 0', async () => {
  const first = launch()
  try {
    const id = await mainWindow()
    await x('close', id)
    await waitUntil(async () => (await x('state', id)) === 'unmapped', 'the window to hide')

    const second = launch({ home: first.home, args: ['--not-an-option', 'halvoren://evil', '../../etc/passwd'] })
    const { code } = await second.exited
    assert.equal(code, 0)
    await waitUntil(async () => (await x('state', id)) === 'viewable', 'the running window to show')
    assert.equal(await countProcesses(), 1)
    assert.equal(first.child.exitCode, null)
  } finally {
    await stop(first)
  }
})

test('a first launch with arguments starts normally', async () => {
  const p = launch({ args: ['--whatever', 'x'] })
  try {
    await mainWindow()
    assert.equal(p.child.exitCode, null)
  } finally {
    await stop(p)
  }
})
