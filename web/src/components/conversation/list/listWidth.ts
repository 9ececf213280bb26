// Lists in one window are laid out at the same width: a list opens with the width the last one had,
// so its rows are guessed once, not at a default width first and again once it has been laid out.
let lastWidth = 0

export const rememberedListWidth = (): number => lastWidth

export function rememberListWidth(width: number): void {
  if (width > 0) lastWidth = width
}
