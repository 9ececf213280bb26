import { platformKind } from '@/services/platform/platformDetect'

/** Sent with the code so that the account's device list can name this sign-in. */
export function signInDevice(): { platform: string; user_agent: string } {
  return { platform: platformKind(), user_agent: typeof navigator === 'undefined' ? '' : navigator.userAgent }
}
