/// <reference types="vite/client" />
declare module '*.vue' {
  import type { DefineComponent } from 'vue'
  const component: DefineComponent<object, object, unknown>
  export default component
}
interface ImportMetaEnv {
  readonly VITE_API_URL?: string
  /** Object storage host whose presigned URLs the file cache may fetch. */
  readonly VITE_STORAGE_HOST?: string
  readonly VITE_SENTRY_DSN?: string
  readonly VITE_MEDIA_HOST?: string
}
