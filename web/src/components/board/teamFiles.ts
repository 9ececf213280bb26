// Whether a file lives in this team's storage: the address is parsed and must come from our service
// or storage host with a path under the team's folder. A text test would take another host's address,
// or one that carries the folder in its query.
import { API_BASE } from '@/services/api/apiBase'
import { admittedDownloadUrl } from '@/services/download/downloadHosts'

export function isTeamFileUrl(url: string | null | undefined, team: string, apiBase: string = API_BASE): boolean {
  if (!url || !team || !admittedDownloadUrl(url, apiBase)) return false
  const path = new URL(url).pathname
  return path.includes(`/teams/${encodeURIComponent(team)}/`)
}
