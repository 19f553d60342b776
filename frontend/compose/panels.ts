// The list of floating compose panels: which request is already open, and
// where a newly opened one goes.

import type { ComposeRequest } from "./request";

export interface StackedPanel {
  id: string;
  req: ComposeRequest;
  min: boolean;
  z: number;
}

/** Same mode, same source message and folder, same account, and not a restore. */
export function isDuplicate(a: ComposeRequest, b: ComposeRequest): boolean {
  const src = a.source;
  return !!src && a.mode === b.mode && a.accId === b.accId && b.source?.uid === src.uid && b.source?.folder === src.folder;
}

/** One above every panel of the list. */
export const topZ = (list: readonly StackedPanel[]) => Math.max(0, ...list.map((p) => p.z)) + 1;

/**
 * The list after opening `req`: a panel for the same source, mode and account
 * comes forward un-minimised; otherwise the new panel (`make`) goes on top and,
 * unless it is a restore, every other panel is minimised.
 */
export function withPanel<P extends StackedPanel>(list: P[], req: ComposeRequest, make: (z: number) => P, restore = false): P[] {
  const z = topZ(list);
  const dup = restore ? undefined : list.find((p) => isDuplicate(req, p.req));
  if (dup) return list.map((p) => (p === dup ? { ...p, min: false, z } : p));
  return [...(restore ? list : list.map((p) => ({ ...p, min: true }))), make(z)];
}
