import { appVersion } from './appVersion'

type SentryModule = typeof import('@sentry/browser')

// The DSN is a build setting; empty turns crash reporting off.
const dsn = (import.meta.env.VITE_SENTRY_DSN ?? '').trim()

let sentry: Promise<SentryModule | null> = Promise.resolve(null)
let started = false

const QUIET_STATUSES = new Set([401, 403, 404])

/** Transport failures and expected HTTP refusals are not crashes. */
export function shouldReport(error: unknown): boolean {
  if (error && typeof error === 'object') {
    const { name, status } = error as { name?: unknown; status?: unknown }
    if (name === 'NetworkError') return false
    if (typeof status === 'number' && QUIET_STATUSES.has(status)) return false
  }
  return true
}

/** Fire and forget: the SDK is loaded only when a DSN is configured. */
export function initCrashReporting(dsnSetting: string = dsn): void {
  if (started || dsnSetting === '') return
  started = true
  sentry = import('@sentry/browser')
    .then((sdk) => {
      sdk.init({
        dsn: dsnSetting,
        release: appVersion,
        environment: 'production',
        maxBreadcrumbs: 0,
        beforeSend: (event, hint) => (shouldReport(hint.originalException) ? event : null),
      })
      return sdk
    })
    .catch((error: unknown) => {
      console.error('[analytics] sentry init failed', error)
      return null
    })
}

export function setReportUser(id: string | null | undefined): void {
  void sentry.then((sdk) => sdk?.setUser(id ? { id } : null))
}

export function reportError(error: unknown, where: string): void {
  void sentry.then((sdk) => {
    sdk?.captureException(error, { tags: { context: where } })
  })
}
