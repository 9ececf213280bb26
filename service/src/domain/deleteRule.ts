// Who may delete a message: its sender within the delete window, or a moderator of the channel
// (the team's owner, or an admin of the channel) at any time. The client offers the action on the
// same terms, so the two must agree.

export interface DeleteAsk {
  own: boolean;
  ageSecs: number;
  windowSecs: number;
  teamRole: string;
  channelRole: string;
}

export type DeleteRefusal = "delete_window_passed" | "not_sender" | null;

export function deleteRefusal(ask: DeleteAsk): DeleteRefusal {
  const moderator = ask.teamRole === "owner" || ask.channelRole === "admin";
  if (moderator) return null;
  if (!ask.own) return "not_sender";
  return ask.ageSecs <= ask.windowSecs ? null : "delete_window_passed";
}
