// Form limits of boards, columns and cards. Lengths count code points of the trimmed text, so a
// counter, a rule and the service agree on names made of characters outside the basic plane.

export const NAME_MAX = 60
export const TITLE_MAX = 200
export const DESCRIPTION_MAX = 4000
export const COMMENT_MAX = 2000
export const ATTACHMENT_MAX = 10

export const codePoints = (text: string) => [...text.trim()].length

/** The text cut to at most `max` code points: what a code-point `maxlength` keeps. */
export const clipCodePoints = (text: string, max: number) => {
  const points = [...text]
  return points.length > max ? points.slice(0, max).join('') : text
}

function ruleFor(max: number, required: string | null, tooLong: string) {
  return (text: string): string | null => {
    const length = codePoints(text)
    if (required && length === 0) return required
    return length > max ? tooLong : null
  }
}

export const nameError = ruleFor(NAME_MAX, 'board.nameRequired', 'board.nameTooLong')
export const titleError = ruleFor(TITLE_MAX, 'board.titleRequired', 'board.titleTooLong')
export const descriptionError = ruleFor(DESCRIPTION_MAX, null, 'board.descriptionTooLong')
export const commentError = ruleFor(COMMENT_MAX, null, 'board.commentTooLong')
