// The sign-in steps: number, authenticator set-up, backup codes, code. Requests go through the
// request core; a finished sign-in hands the session to the auth store.
import { ref } from 'vue'
import { useRouter } from 'vue-router'
import { useI18n } from 'vue-i18n'
import { apiPost } from '@/services/api'
import { takeRedirect, takeSessionEndReason } from '@/services/session'
import { useAuthStore, type AuthUser } from '@/stores/auth'
import { codeRule, phoneRule } from './signInRules'
import { signInDevice } from './signInDevice'
import { signInErrorText } from './signInErrors'
import { renderQr } from './qrImage'

export type SignInStep = 'phone' | 'setup' | 'backup_codes' | 'totp'

/** A short pause before each request, so a double press cannot send twice. */
export const REQUEST_PAUSE_MS = 350

const PREVIOUS: Record<SignInStep, SignInStep | null> = {
  phone: null,
  setup: 'phone',
  backup_codes: 'setup',
  totp: 'phone',
}

interface StartAnswer {
  user_id?: unknown
  provisioning_url?: unknown
  backup_codes?: unknown
  setup_complete?: unknown
}

interface VerifyAnswer {
  token?: unknown
  refresh_token?: unknown
  user?: unknown
}

const pause = () => new Promise((resolve) => setTimeout(resolve, REQUEST_PAUSE_MS))

function isRecord(value: unknown): value is Record<string, unknown> {
  return !!value && typeof value === 'object' && !Array.isArray(value)
}

export function useSignIn() {
  const { t, te } = useI18n()
  const router = useRouter()
  const auth = useAuthStore()

  const step = ref<SignInStep>('phone')
  const phone = ref('')
  const code = ref('')
  const userId = ref('')
  const provisioningUrl = ref('')
  const qrImage = ref<string | null>(null)
  const backupCodes = ref<string[]>([])
  const busy = ref(false)
  const error = ref('')

  async function showSessionEndReason(): Promise<void> {
    const reason = await takeSessionEndReason()
    if (reason === 'removed') error.value = t('login.removedFromTeam')
    else if (reason === 'teamDeleted') error.value = t('login.teamDeleted')
  }

  function fail(failure: unknown): void {
    error.value = signInErrorText(failure, { t, te })
  }

  async function submitPhone(): Promise<void> {
    if (busy.value || phoneRule(phone.value)) return
    error.value = ''
    busy.value = true
    try {
      await pause()
      const body = { phone: phone.value.trim() }
      await apiPost('/auth/otp', body)
      const answer = (await apiPost<StartAnswer | null>('/auth/start', body)) ?? {}
      userId.value = typeof answer.user_id === 'string' ? answer.user_id : ''
      if (typeof answer.provisioning_url === 'string' && answer.provisioning_url) {
        provisioningUrl.value = answer.provisioning_url
        backupCodes.value = Array.isArray(answer.backup_codes)
          ? answer.backup_codes.filter((c): c is string => typeof c === 'string')
          : []
        qrImage.value = await renderQr(answer.provisioning_url)
        step.value = 'setup'
      } else if (answer.setup_complete === true) {
        step.value = 'totp'
      } else {
        error.value = t('login.setupRequired')
      }
    } catch (failure) {
      fail(failure)
    } finally {
      busy.value = false
    }
  }

  function enterCode(): void {
    step.value = backupCodes.value.length > 0 ? 'backup_codes' : 'totp'
  }

  function savedBackupCodes(): void {
    step.value = 'totp'
  }

  async function submitCode(): Promise<void> {
    if (busy.value) return
    const complaint = codeRule(code.value)
    if (complaint) {
      error.value = t(complaint)
      return
    }
    error.value = ''
    busy.value = true
    try {
      await pause()
      const answer = (await apiPost<VerifyAnswer | null>('/auth/verify_totp', {
        user_id: userId.value,
        code: code.value.trim(),
        device: signInDevice(),
      })) ?? {}
      // A success without a token would sign in nobody: say so instead of bouncing back here.
      if (typeof answer.token !== 'string' || !answer.token) {
        error.value = t('login.error')
        return
      }
      const refresh = typeof answer.refresh_token === 'string' ? answer.refresh_token : ''
      const user = isRecord(answer.user) ? (answer.user as AuthUser) : {}
      auth.setSession(answer.token, refresh, user).catch((failure) => console.error('[login] session store failed', failure))
      void router.replace(takeRedirect() ?? '/home')
    } catch (failure) {
      fail(failure)
    } finally {
      busy.value = false
    }
  }

  function back(): void {
    const previous = PREVIOUS[step.value]
    if (!previous) return
    step.value = previous
    code.value = ''
    error.value = ''
  }

  return {
    step,
    phone,
    code,
    provisioningUrl,
    qrImage,
    backupCodes,
    busy,
    error,
    showSessionEndReason,
    submitPhone,
    enterCode,
    savedBackupCodes,
    submitCode,
    back,
  }
}
