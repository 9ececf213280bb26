// The picture chosen on the account tab, handed to the photo screen: one slot, emptied by its reader.
let picked: File | null = null

export function handOffAvatar(file: File): void {
  picked = file
}

export function takeAvatar(): File | null {
  const file = picked
  picked = null
  return file
}
