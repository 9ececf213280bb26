// The files chosen in a hidden file input; the input is emptied so that the same file can come again.
export function takeChosenFiles(input: HTMLInputElement | null): File[] {
  const files = [...(input?.files ?? [])]
  if (input) input.value = ''
  return files
}
