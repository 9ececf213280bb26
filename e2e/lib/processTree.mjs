// Memory of the program under test read over its whole process tree.
import { readdirSync, readFileSync } from 'node:fs'
import { ownPrograms } from './program.mjs'

/** Resident megabytes of the program and every process under it (the web and network processes). */
export function treeMegabytes() {
  const children = (pid) => {
    try {
      return readdirSync(`/proc/${pid}/task`).flatMap((task) =>
        readFileSync(`/proc/${pid}/task/${task}/children`, 'utf8').split(' ').filter(Boolean))
    } catch {
      return []
    }
  }
  const all = []
  const walk = (pid) => {
    all.push(pid)
    for (const child of children(pid)) walk(child)
  }
  for (const pid of ownPrograms()) walk(pid)
  let kb = 0
  for (const pid of all) {
    try {
      kb += Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))?.[1] ?? 0)
    } catch {}
  }
  return kb / 1024
}
