// Clean-up when signing out, shared by the boot code and the account screens.

import { queryClient } from "./query";
import { updateSettings } from "./settings";
import { KEYS, removeKey, writeJson } from "./storage";
import { ipRestriction } from "./api";
import { pendingRemoval } from "./listCache";

/** Forgets what belonged to the signed-in accounts; the known addresses only when asked. */
export function signOutCleanup(forgetKnownAccounts: boolean): void {
  removeKey(KEYS.composeOpen, "session");
  removeKey(KEYS.lastUid);
  removeKey(KEYS.brandLogos);
  updateSettings({ activeAccount: null });
  if (forgetKnownAccounts) writeJson(KEYS.knownAccounts, []);
}

/** Drops every cached answer and in-memory mark (last account gone, or the session ended). */
export function clearCaches(): void {
  queryClient.clear();
  ipRestriction.clear();
  pendingRemoval.clear();
}
