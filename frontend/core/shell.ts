// The main screen's shared state, read by every screen through `useShell`,
// and the navigation rules between views.

import { createContext, useContext } from "react";
import type { ComposeInit } from "./openers";
import type { FolderRecord } from "./listCache";
import type { MessageRef } from "./role";

export interface Account {
  id: string;
  email: string;
  displayName: string;
  needsReauth: boolean;
  vipOnly: boolean;
  [field: string]: unknown;
}

export type View =
  | { kind: "mail"; folder: string; virtual?: "all" | "vip" | "starred" | "label"; label?: string }
  | { kind: "quarantine"; dir?: "incoming" | "outgoing" }
  | { kind: "settings"; section: string }
  | { kind: "scheduled" }
  /** `contactId`: the contact the address book opens at. */
  | { kind: "contacts"; contactId?: string }
  /** `date` (YYYY-MM-DD): the day the calendar opens at. */
  | { kind: "calendar"; date?: string }
  /** `taskId`: the task the tasks screen opens at. */
  | { kind: "tasks"; taskId?: string };

export const INBOX_VIEW: View = { kind: "mail", folder: "inbox" };

export interface Shell {
  accounts: Account[];
  acc: Account | null;
  folders: FolderRecord[];
  view: View;
  setView: (v: View) => void;
  setAccount: (id: string) => void;
  sel: MessageRef | null;
  setSel: (m: MessageRef | null) => void;
  openCompose: (init?: ComposeInit) => void;
  search: string;
  setSearch: (q: string) => void;
  folderPath: (role: string) => string;
  signOut: () => void;
}

export const ShellContext = createContext<Shell | null>(null);

/**
 * The shell of a window other than the main one: no folder list, the inbox
 * view, no switching accounts or signing out there (compose opens through the main
 * window); `own` gives what that window does itself.
 */
export function windowShell(accounts: Account[], acc: Account | null, own: Pick<Shell, "sel" | "setSel" | "openCompose" | "search" | "setSearch">): Shell {
  return {
    accounts,
    acc,
    folders: [],
    view: INBOX_VIEW,
    setView: () => {},
    setAccount: () => {},
    folderPath: (role: string) => folderPath([], role),
    signOut: () => {},
    ...own,
  };
}

export function useShell(): Shell {
  const s = useContext(ShellContext);
  if (!s) throw new Error("useShell outside a screen that provides it");
  return s;
}

/** The active account: the one the setting names, else the first. */
export function activeAccount(accounts: Account[], activeId: string | null): Account | null {
  return accounts.find((a) => a.id === activeId) ?? accounts[0] ?? null;
}

/** The path used in requests for a special-folder role. */
export function folderPath(folders: FolderRecord[], role: string): string {
  if (role === "inbox") return "inbox";
  return folders.find((f) => f.role === role)?.path ?? role;
}

/** After `setView`: the selection is cleared, the search too unless the view shows mail. */
export function viewChange(v: View, search: string): { view: View; sel: null; search: string } {
  return { view: v, sel: null, search: v.kind === "mail" ? search : "" };
}

/** After `setAccount`: a settings view stays, every other view becomes the inbox. */
export function viewAfterAccountChange(v: View): View {
  return v.kind === "settings" ? v : INBOX_VIEW;
}

/** Lite mode has no tasks, VIP, label or snooze views. */
export function viewInLite(v: View): View {
  if (v.kind === "tasks") return INBOX_VIEW;
  if (v.kind === "mail" && (v.virtual === "vip" || v.virtual === "label" || v.folder === "Ertelenen")) return INBOX_VIEW;
  return v;
}

export function sameView(a: View, b: View): boolean {
  return JSON.stringify(a) === JSON.stringify(b);
}
