// Opening the message behind a notification click or the in-app banner: switch team first (and wait
// for it), make the channel active, then navigate unless already there.
import type { Router } from 'vue-router'
import { targetRoute } from '@/router/addresses'
import type { NotificationTarget } from '@/services/notifications/notificationTypes'
import type { TeamPorts } from './teamPorts'

type Ports = Pick<TeamPorts, 'currentTeamId' | 'hasTeam' | 'workspacesLoaded' | 'loadWorkspaces' | 'switchTo' | 'switchChannel' | 'channelIsDirect'>

let opening = 0

/** True while a target is being opened: the workspace watcher then leaves the route alone. */
export function isOpeningTarget(): boolean {
  return opening > 0
}

async function switchTeam(ports: Ports, teamId: string): Promise<void> {
  if (teamId === ports.currentTeamId()) return
  if (!ports.workspacesLoaded()) await ports.loadWorkspaces().catch(() => undefined)
  if (!ports.hasTeam(teamId)) {
    console.warn('[notification-click] not a member of team', teamId, '- staying in the current team')
    return
  }
  await ports.switchTo(teamId)
}

export async function openTarget(target: NotificationTarget, ports: Ports, router: Router): Promise<void> {
  if (!target.channelId && !target.threadRootId) return
  opening++
  try {
    if (target.teamId) await switchTeam(ports, target.teamId)
    const team = ports.currentTeamId()
    if (!target.threadRootId && target.channelId && team) await ports.switchChannel(team, target.channelId)
    const isDirect = target.isDirect ?? (target.channelId ? ports.channelIsDirect(target.channelId) : null) ?? false
    const route = targetRoute({ ...target, isDirect })
    if (router.resolve(route).fullPath === router.currentRoute.value.fullPath) return
    await router.push(route)
  } catch (error) {
    console.error('[notification-click] could not open the target', error)
  } finally {
    opening--
  }
}
