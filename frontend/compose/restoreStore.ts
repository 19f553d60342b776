// Open compose panels kept across a reload of the page: every panel writes
// its reopen request into the window's session storage while it lives; at the
// next start the window takes the entries back and reopens them.

import { KEYS, readJson, removeKey, writeText } from "../core/storage";
import { windowRole } from "../core/role";
import type { ComposeRequest } from "./request";

export interface RestoreEntry {
  init: ComposeRequest;
  min: boolean;
  at: number;
  attsDropped?: boolean;
}

/** Above this many characters an entry gives up its attachments. */
export const DROP_ATTACHMENTS_OVER = 2_000_000;
/** Above this many characters an entry is not stored at all. */
export const STORE_LIMIT = 3_000_000;
/** Entries older than this do not come back. */
export const MAX_AGE_MS = 24 * 60 * 60 * 1000;

/**
 * The stored form of one panel, or null when it is too large to keep. A large
 * entry keeps everything but its own attachments, and says so.
 */
export function entryFor(init: ComposeRequest, min: boolean, now: number): { entry: RestoreEntry; json: string } | null {
  let entry: RestoreEntry = { init, min, at: now };
  let json = JSON.stringify(entry);
  if (json.length > DROP_ATTACHMENTS_OVER && init.restore?.attachments?.length) {
    entry = { init: { ...init, restore: { ...init.restore, attachments: [] } }, min, at: now, attsDropped: true };
    json = JSON.stringify(entry);
  }
  return json.length > STORE_LIMIT ? null : { entry, json };
}

function validEntry(v: unknown): v is RestoreEntry {
  if (!v || typeof v !== "object") return false;
  const e = v as RestoreEntry;
  return (
    typeof e.at === "number" &&
    Number.isFinite(e.at) &&
    !!e.init &&
    typeof e.init === "object" &&
    typeof e.init.accId === "string" &&
    typeof e.init.mode === "string"
  );
}

/**
 * The entries to reopen from a stored object: sound ones only, not older than
 * a day, of signed-in accounts, oldest first.
 */
export function entriesToReopen(stored: unknown, now: number, signedIn: ReadonlySet<string>): RestoreEntry[] {
  if (!stored || typeof stored !== "object" || Array.isArray(stored)) return [];
  return Object.values(stored as Record<string, unknown>)
    .filter(validEntry)
    .filter((e) => now - e.at <= MAX_AGE_MS && signedIn.has(e.init.accId))
    .sort((a, b) => a.at - b.at);
}

/** This window's store: the main window and compose windows keep separate records. */
export function storeKey(): string {
  return windowRole().kind === "main" ? KEYS.composeOpen : KEYS.composePop;
}

function readStore(): Record<string, string> {
  const raw = readJson<Record<string, unknown>>(storeKey(), "session");
  return raw && typeof raw === "object" && !Array.isArray(raw) ? (raw as Record<string, string>) : {};
}

// Entries are kept already serialised in memory so that a write does not
// stringify every other panel again.
let cache: Record<string, string> | null = null;

function flush(): void {
  const parts = Object.entries(cache ?? {}).map(([id, json]) => `${JSON.stringify(id)}:${json}`);
  if (!parts.length) removeKey(storeKey(), "session");
  // A full storage skips the write; the panels themselves are unaffected.
  else writeText(storeKey(), `{${parts.join(",")}}`, "session");
}

function loaded(): Record<string, string> {
  if (!cache) {
    cache = {};
    for (const [id, e] of Object.entries(readStore())) cache[id] = JSON.stringify(e);
  }
  return cache;
}

/** Stores (or replaces) one panel's entry; false when it was too large. */
export function storePanel(id: string, init: ComposeRequest, min: boolean): boolean {
  const made = entryFor(init, min, Date.now());
  if (!made) return false;
  loaded()[id] = made.json;
  flush();
  return true;
}

/** Forgets a closed panel's entry. */
export function forgetPanel(id: string): void {
  const c = loaded();
  if (!(id in c)) return;
  delete c[id];
  flush();
}

/** Takes every entry worth reopening and clears the store. */
export function takeEntries(signedIn: ReadonlySet<string>): RestoreEntry[] {
  const stored = readJson<unknown>(storeKey(), "session");
  removeKey(storeKey(), "session");
  cache = {};
  return entriesToReopen(stored, Date.now(), signedIn);
}
