// Bundles a few of the web client's modules for Node, so a benchmark can time them without the
// page: `contents` re-exports what it needs (paths relative to web/), `env` stands in for
// import.meta.env.
import { build } from 'esbuild'
import { mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { fileURLToPath, pathToFileURL } from 'node:url'

const web = fileURLToPath(new URL('..', import.meta.url))

export async function importWebSource(contents, env) {
  const out = mkdtempSync(join(tmpdir(), 'bench-web-'))
  try {
    await build({
      stdin: { contents, resolveDir: web, loader: 'ts' },
      bundle: true,
      format: 'esm',
      platform: 'node',
      outfile: join(out, 'bundle.mjs'),
      alias: { '@': join(web, 'src') },
      ...(env ? { define: { 'import.meta.env': JSON.stringify(env) } } : {}),
      logLevel: 'error',
    })
    return await import(pathToFileURL(join(out, 'bundle.mjs')).href)
  } finally {
    rmSync(out, { recursive: true, force: true })
  }
}
