import { defineConfig } from 'vite'
import vue from '@vitejs/plugin-vue'
import tailwindcss from '@tailwindcss/vite'
import vueI18n from '@intlify/unplugin-vue-i18n/vite'
import { fileURLToPath, URL } from 'node:url'

// Named chunks: the UI libraries load with the page (module preload); the rest only when first used.
const CHUNKS: Array<[RegExp, string]> = [
  [/\/node_modules\/(@vue|vue|vue-router|pinia|vue-i18n|@intlify)\//, 'ui-libs'],
  [/\/node_modules\/@sentry(-internal)?\//, 'crash-reporting'],
  [/\/node_modules\/pdfjs-dist\//, 'pdf'],
  [/\/node_modules\/livekit-client\//, 'call-media'],
]

function chunkFor(id: string): string | undefined {
  return CHUNKS.find(([pattern]) => pattern.test(id))?.[1]
}

export default defineConfig({
  plugins: [
    vue(),
    tailwindcss(),
    // Catalogues are compiled here: the page policy forbids compiling messages at run time.
    vueI18n({
      include: [fileURLToPath(new URL('./src/i18n/locales/**', import.meta.url))],
      runtimeOnly: true,
      dropMessageCompiler: true,
    }),
  ],
  // vue-i18n 9 only runs precompiled (AST) messages with this flag on.
  define: { __INTLIFY_JIT_COMPILATION__: true },
  resolve: { alias: { '@': fileURLToPath(new URL('./src', import.meta.url)) } },
  server: { port: 5174, strictPort: true },
  build: {
    outDir: 'dist',
    assetsDir: 'assets',
    // The desktop shell embeds every file; inlining would only hide them from the policy.
    assetsInlineLimit: 0,
    rollupOptions: {
      output: {
        manualChunks: chunkFor,
        assetFileNames: (info) =>
          info.names?.some((n) => n.endsWith('.css')) ? 'assets/style-[hash][extname]' : 'assets/[name]-[hash][extname]',
      },
    },
  },
  test: {
    environment: 'happy-dom',
    include: ['src/**/*.test.ts'],
    // A file's first case also pays for its lazy imports; on a loaded two-core machine that alone
    // passed the default five seconds.
    testTimeout: 20_000,
    // Set-ups mount the same screens the cases do: they get the same time.
    hookTimeout: 20_000,
  },
})
