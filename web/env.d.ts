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
  /** The service's public pages, fixed when the program is built. */
  readonly VITE_PRIVACY_URL?: string
  readonly VITE_TERMS_URL?: string
  readonly VITE_RELEASE_NOTES_URL?: string
}
