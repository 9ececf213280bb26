// The text a right-click offers to copy: a selection wholly inside one message's text, without the
// parts marked unselectable (code headers, copy buttons, the time, the translation block).

export function selectionWithin(textEl: HTMLElement | null, selection: Selection | null = window.getSelection()): string | undefined {
  if (!textEl || !selection || selection.isCollapsed || selection.rangeCount === 0) return undefined
  if (!selection.anchorNode || !selection.focusNode) return undefined
  if (!textEl.contains(selection.anchorNode) || !textEl.contains(selection.focusNode)) return undefined
  const holder = document.createElement('div')
  for (let i = 0; i < selection.rangeCount; i++) holder.appendChild(selection.getRangeAt(i).cloneContents())
  for (const el of holder.querySelectorAll('[data-unselectable]')) el.remove()
  const text = (holder.textContent ?? '').trim()
  return text || undefined
}
