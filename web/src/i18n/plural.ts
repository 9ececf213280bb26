/**
 * Picks the plural form for a count, the same way in every language:
 * two forms mean "exactly one" / "any other count (0 included)";
 * three forms mean "none" / "one" / "two or more"; one form serves every count.
 */
export function pluralFormIndex(count: number, formCount: number): number {
  if (formCount >= 3) return count === 0 ? 0 : count === 1 ? 1 : 2
  if (formCount === 2) return count === 1 ? 0 : 1
  return 0
}
