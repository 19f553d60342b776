// The account's timed jobs on the service (sends, follow-up reminders and
// snoozed messages): the query every screen shares (the scheduled screen, the
// folder menu's count, sign-out) and cancelling one of them.

import { accountPath, get, request } from "./api";
import { qk } from "./query";

export type ScheduledKind = "send" | "followup" | "snooze";

export interface ScheduledItem {
  id: string;
  kind: ScheduledKind;
  subject: string;
  to: string[];
  dueAt: number;
  held: boolean;
}

/** The items of an answer; anything that is not an item is dropped. */
export function scheduledItems(answer: unknown): ScheduledItem[] {
  const list = Array.isArray(answer)
    ? answer
    : answer && typeof answer === "object" && Array.isArray((answer as { items?: unknown }).items)
      ? (answer as { items: unknown[] }).items
      : [];
  return list
    .filter((x): x is Record<string, unknown> => !!x && typeof x === "object" && typeof (x as { id?: unknown }).id === "string")
    .map((x) => ({
      id: x.id as string,
      kind: x.kind === "followup" || x.kind === "snooze" ? x.kind : "send",
      subject: typeof x.subject === "string" ? x.subject : "",
      to: Array.isArray(x.to) ? x.to.filter((a): a is string => typeof a === "string") : [],
      dueAt: typeof x.dueAt === "number" ? x.dueAt : 0,
      held: x.held === true,
    }));
}

export function scheduledQuery(account: string) {
  return {
    queryKey: qk.scheduled(account),
    queryFn: async () => scheduledItems(await get(`${accountPath(account)}/scheduled`)),
  };
}

/** Held items first, then by due time. */
export function sortScheduled(items: readonly ScheduledItem[]): ScheduledItem[] {
  return [...items].sort((a, b) => Number(b.held) - Number(a.held) || a.dueAt - b.dueAt || a.id.localeCompare(b.id));
}

/** Cancels one item: a snooze returns its message to the inbox, anything else is deleted. */
export function cancelScheduledItem(account: string, item: Pick<ScheduledItem, "id" | "kind">): Promise<unknown> {
  const id = encodeURIComponent(item.id);
  return item.kind === "snooze"
    ? request("POST", `${accountPath(account)}/snooze/${id}/cancel`)
    : request("DELETE", `${accountPath(account)}/scheduled/${id}`);
}
