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

function readsOf(pid) {
  const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8')
  const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+)`, 'm').exec(rollup)?.[1] ?? 0)
  return { name: readFileSync(`/proc/${pid}/comm`, 'utf8').trim(), rss: field('Rss'), pss: field('Pss'), anonymous: field('Anonymous') }
}

/**
 * Resident and proportional kilobytes, and anonymous kilobytes, of the processes started for `home`
 * (the program, its web and network processes, anything they run), each summed and per process name;
 * null when none runs. The tree hangs below the WebDriver started with that home, which is left out.
 */
export function programTreeKb(home) {
  const own = `HOME=${home}`
  const drivers = readdirSync('/proc').filter((entry) => {
    if (!/^\d+$/.test(entry)) return false
    try {
      return readFileSync(`/proc/${entry}/comm`, 'utf8').trim() === 'WebKitWebDriver' && readFileSync(`/proc/${entry}/environ`, 'latin1').split('\0').includes(own)
    } catch {
      return false
    }
  })
  const total = { rss: 0, pss: 0, anonymous: 0, parts: {} }
  let found = false
  for (const pid of drivers.flatMap((driver) => processTree(driver).slice(1))) {
    try {
      const { name, rss, pss, anonymous } = readsOf(pid)
      total.rss += rss
      total.pss += pss
      total.anonymous += anonymous
      const part = (total.parts[name] ??= { rss: 0, pss: 0, anonymous: 0 })
      part.rss += rss
      part.pss += pss
      part.anonymous += anonymous
      found = true
    } catch {
      // a process that ended meanwhile
    }
  }
  return found ? total : null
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
