/** The typed name must match the team's name exactly, letter case included; blanks around either do not count. */
export function deleteAllowed(typed: string, teamName: string): boolean {
  const wanted = teamName.trim()
  return wanted !== '' && typed.trim() === wanted
}
