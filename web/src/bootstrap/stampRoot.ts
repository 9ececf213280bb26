import { isDesktop } from '@/services/platform/platformDetect'

/** data-platform keys the mobile rules (always "web" here); data-webview turns blur off in WebKitGTK. */
export function stampRoot(root: HTMLElement = document.documentElement, userAgent: string = navigator.userAgent): void {
  root.setAttribute('data-platform', 'web')
  if (isDesktop() && userAgent.includes('Linux')) root.setAttribute('data-webview', 'webkitgtk')
}
