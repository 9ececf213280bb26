import { test } from 'node:test'
import assert from 'node:assert/strict'
import { startProgram } from '../lib/program.mjs'

test('the page loads in window main', async () => {
  const p = await startProgram()
  try {
    assert.equal(await p.session.title(), 'Halvoren')
    const url = await p.session.url()
    assert.equal(url, 'halvoren://localhost/')
    const theme = await p.session.execute('return document.documentElement.dataset.theme')
    console.log('theme', theme, await p.session.execute('return [localStorage.length, typeof window.webkit]'))
  } finally {
    await p.stop()
  }
})
