/** The provisioning address as a QR image; null when it cannot be drawn (the link still works). */
export async function renderQr(text: string): Promise<string | null> {
  try {
    // Loaded only for the set-up step, which few sign-ins reach.
    const { default: QRCode } = await import('qrcode')
    return await QRCode.toDataURL(text, { width: 256, margin: 2 })
  } catch (error) {
    console.warn('[login] QR rendering failed', error)
    return null
  }
}
