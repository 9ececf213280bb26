// The program under test over its whole process tree: its memory, and hard crashes of it (SIGKILL of
// the program alone, or of it and every process it started at the same moment, as a power button or
// an out-of-memory kill would).
import { readdirSync, readFileSync } from 'node:fs'
import { ownPrograms } from './program.mjs'

function parentOf(pid) {
  try {
    // The command name may hold spaces and brackets: the fields after its closing bracket are fixed.
    const stat = readFileSync(`/proc/${pid}/stat`, 'latin1')
    return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1])
  } catch {
    return null
  }
}

/** `pid` and every process below it. */
export function processTree(pid) {
  const children = new Map()
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue
    const parent = parentOf(entry)
    if (parent === null) continue
    if (!children.has(parent)) children.set(parent, [])
    children.get(parent).push(Number(entry))
  }
  const tree = []
  const walk = (p) => {
    tree.push(p)
    for (const child of children.get(p) ?? []) walk(child)
  }
  walk(Number(pid))
  return tree
}

/** Resident megabytes of the program and every process under it (the web and network processes). */
export function treeMegabytes() {
  let kb = 0
  for (const pid of ownPrograms().flatMap(processTree)) {
    try {
      kb += Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))?.[1] ?? 0)
    } catch {}
  }
  return kb / 1024
}

/** Kills the program started from this test file; `tree` kills its helper processes with it. */
export function killProgram({ tree = false } = {}) {
  const programs = ownPrograms().map(Number)
  if (programs.length === 0) throw new Error('no program of this test is running')
  const victims = tree ? programs.flatMap(processTree) : programs
  for (const pid of victims) {
    try {
      process.kill(pid, 'SIGKILL')
    } catch {}
  }
  return victims.length
}
