// New mail while the mail screen runs: which inbox messages are new (the
// highest uid seen per account and inbox generation), the texts of new-mail
// and quarantine notifications, where a click on one leads, and the watcher
// that checks inboxes on a schedule and on the host's live hints.

import { t } from "../core/i18n";
import type { NoteTarget } from "../core/notify";
import type { MessageRef } from "../core/role";
import { INBOX_VIEW, type View } from "../core/shell";
import { KEYS, readJson, writeJson } from "../core/storage";
import type { Address, Item } from "./listModel";

// --- the last-uid memory --------------------------------------------------------

/** `<account id>:<uidValidity>` → the highest inbox uid already seen. */
export type UidMemory = Record<string, number>;

export function memoryKey(account: string, uidValidity: unknown): string {
  return `${account}:${typeof uidValidity === "number" || typeof uidValidity === "string" ? uidValidity : 0}`;
}

/** The stored memory, cleaned: anything but positive whole numbers is dropped. */
export function readUidMemory(): UidMemory {
  const raw = readJson<unknown>(KEYS.lastUid);
  const out: UidMemory = {};
  if (!raw || typeof raw !== "object" || Array.isArray(raw)) return out;
  for (const [k, v] of Object.entries(raw as Record<string, unknown>)) {
    if (typeof v === "number" && Number.isInteger(v) && v > 0) out[k] = v;
  }
  return out;
}

export function writeUidMemory(m: UidMemory): void {
  writeJson(KEYS.lastUid, m);
}

// --- what is new ---------------------------------------------------------------

export interface InboxPage {
  items?: Item[];
  uidValidity?: number;
}

export interface CheckResult {
  /** The unread items above the remembered uid, in the page's order. */
  fresh: Item[];
  /** The highest uid on the page (0 when empty). */
  max: number;
  /** The memory after the check (the same object when nothing changed). */
  memory: UidMemory;
}

/**
 * Decides what the newest inbox page brings. A first look at an account or an
 * inbox generation (no remembered value) only records the baseline.
 */
export function inboxNews(account: string, page: InboxPage, memory: UidMemory): CheckResult {
  const items = Array.isArray(page.items) ? page.items.filter((i) => i && typeof i.uid === "number") : [];
  const max = items.reduce((m, i) => Math.max(m, i.uid), 0);
  const key = memoryKey(account, page.uidValidity);
  const last = memory[key];
  const fresh = last !== undefined && max > last ? items.filter((i) => i.uid > last && !i.seen) : [];
  if (max <= 0) return { fresh, max, memory };
  const value = Math.max(max, last ?? 0);
  if (value === last) return { fresh, max, memory };
  return { fresh, max, memory: { ...memory, [key]: value } };
}

/**
 * The VIP match of a list, built once for many addresses: an `@domain` entry
 * matches addresses ending in it, any other entry only itself.
 */
export function vipMatcher(vip: readonly string[] | null | undefined): (address: string | null | undefined) => boolean {
  const exact = new Set<string>();
  const domains = new Set<string>();
  for (const e of vip ?? []) if (typeof e === "string" && e !== "") (e.startsWith("@") ? domains : exact).add(e);
  if (exact.size === 0 && domains.size === 0) return () => false;
  return (address) => {
    const a = address ? address.trim().toLowerCase() : "";
    if (!a) return false;
    if (exact.has(a)) return true;
    // An address ends in a domain entry exactly where one of its "@" begins that entry.
    for (let i = a.indexOf("@"); i >= 0; i = a.indexOf("@", i + 1)) if (domains.has(a.slice(i))) return true;
    return false;
  };
}

export function isVip(address: string | null | undefined, vip: readonly string[] | null | undefined): boolean {
  return vipMatcher(vip)(address);
}

// --- the texts -----------------------------------------------------------------

function clean(s: string | null | undefined): string {
  return typeof s === "string" ? s.trim() : "";
}

/** "Name <address>", the name, the address, or "Yeni posta" when neither. */
export function senderText(from: Address | null | undefined): string {
  const name = clean(from?.name);
  const address = clean(from?.address);
  if (name && address) return `${name} <${address}>`;
  return name || address || t("Yeni posta");
}

function subjectText(item: Item): string {
  return clean(item.subject) || t("(konu yok)");
}

/** The title and body of the notification for new messages of one account. */
export function newMailText(email: string, items: readonly Item[], preview: boolean): { title: string; body: string } {
  if (items.length === 1) {
    const m = items[0];
    return { title: email, body: preview ? `${senderText(m.from)}\n${subjectText(m)}` : t("Yeni posta") };
  }
  const lines = [t("{n} yeni posta", { n: items.length })];
  if (preview) {
    for (const m of items.slice(0, 2)) {
      const who = clean(m.from?.name) || clean(m.from?.address);
      lines.push(who ? `${who}: ${subjectText(m)}` : subjectText(m));
    }
  }
  return { title: email, body: lines.join("\n") };
}

/** The title and body of the notification for quarantined mail. */
export function quarantineText(email: string | null | undefined, n: number): { title: string; body: string } {
  return {
    title: clean(email) || t("Karantina"),
    body: t("{n} şüpheli posta karantinaya alındı. İnceleyip istediğini serbest bırakabilirsin.", { n }),
  };
}

// --- a click --------------------------------------------------------------------

export interface ClickPlan {
  account: string;
  view: View;
  sel: MessageRef | null;
}

/** Where a clicked notification leads; null when its account is not signed in. */
export function clickPlan(
  target: NoteTarget,
  signedIn: (account: string) => boolean,
  folderPathOf: (account: string, role: string) => string,
): ClickPlan | null {
  if (!signedIn(target.account)) return null;
  if (target.folder === "quarantine") return { account: target.account, view: { kind: "quarantine", dir: "incoming" }, sel: null };
  const view: View = target.folder === "sent" ? { kind: "mail", folder: folderPathOf(target.account, "sent") } : INBOX_VIEW;
  const uid = target.uid;
  const sel = typeof uid === "number" && uid > 0 ? { account: target.account, folder: target.folder || "inbox", uid } : null;
  return { account: target.account, view, sel };
}

// --- the watcher ------------------------------------------------------------------

export interface WatchedAccount {
  id: string;
  email: string;
  needsReauth: boolean;
  vipOnly: boolean;
}

export interface WatcherDeps {
  fetchInbox(account: string): Promise<InboxPage>;
  /** The account's VIP list (at most a minute old). */
  fetchVip(account: string): Promise<string[]>;
  notify(title: string, body: string, opts: { target: NoteTarget; tag?: string }): Promise<void>;
  /** New mail in an account's inbox (`fresh` of it not seen before): refresh what shows it. */
  newMail(account: string, fresh: number): void;
  /** Quarantine activity: refresh the account's quarantine views. */
  quarantineChanged(account: string): void;
  settings(): { notifications: boolean; notifyPreview: boolean; pollSeconds: number };
  /** Whether the user is looking at this account's quarantine view in a focused window. */
  viewingQuarantine(account: string): boolean;
  readMemory(): UidMemory;
  writeMemory(m: UidMemory): void;
}

export const FIRST_POLL_MS = 4000;
export const MIN_POLL_SECONDS = 30;
/** Checks after a live hint; the first one at once, the later ones catch mail that lands after the hint. */
export const HINT_CHECKS_MS = [0, 3000, 30000, 90000];
export const QUARANTINE_WINDOW_MS = 8000;

export class MailWatcher {
  private accounts: WatchedAccount[] = [];
  private pollSeconds = 0;
  private running = new Set<string>();
  private again = new Set<string>();
  private timers = new Set<ReturnType<typeof setTimeout>>();
  private pollTimer: ReturnType<typeof setTimeout> | null = null;
  private quarantine = new Map<string, { n: number; timer: ReturnType<typeof setTimeout> }>();
  private stopped = false;
  private generation = 0;
  /**
   * `account:uidValidity` → the highest inbox uid a check of this screen has
   * seen. The lists are refreshed by it, not by the notified uids: mail that
   * came before the first baseline, or that is already read, is never notified
   * but must still reach the open list.
   */
  private listed = new Map<string, number>();

  constructor(private deps: WatcherDeps) {}

  /** Sets the signed-in accounts; a change of the list (or of `pollSeconds`) restarts the whole schedule. */
  setAccounts(accounts: readonly WatchedAccount[]): void {
    const next = accounts.map((a) => ({ id: a.id, email: a.email, needsReauth: !!a.needsReauth, vipOnly: !!a.vipOnly }));
    const poll = this.deps.settings().pollSeconds;
    if (!this.stopped && JSON.stringify(next) === JSON.stringify(this.accounts) && poll === this.pollSeconds && this.generation > 0) return;
    this.accounts = next;
    this.pollSeconds = poll;
    this.restart();
  }

  /** Re-reads `pollSeconds`; restarts the schedule when it changed. */
  settingsChanged(): void {
    if (this.stopped || this.deps.settings().pollSeconds === this.pollSeconds) return;
    this.pollSeconds = this.deps.settings().pollSeconds;
    this.restart();
  }

  stop(): void {
    this.stopped = true;
    this.cancelAll();
  }

  private cancelAll(): void {
    this.generation++;
    for (const h of this.timers) clearTimeout(h);
    this.timers.clear();
    if (this.pollTimer) clearTimeout(this.pollTimer);
    this.pollTimer = null;
    for (const q of this.quarantine.values()) clearTimeout(q.timer);
    this.quarantine.clear();
  }

  private restart(): void {
    this.cancelAll();
    if (this.stopped) return;
    const gen = this.generation;
    const every = Math.max(MIN_POLL_SECONDS, Number(this.pollSeconds) || 0) * 1000;
    const round = async () => {
      for (const a of this.accounts) {
        if (gen !== this.generation) return;
        await this.check(a.id);
      }
      if (gen === this.generation) this.pollTimer = setTimeout(round, every);
    };
    this.pollTimer = setTimeout(round, FIRST_POLL_MS);
  }

  private later(ms: number, fn: () => void): void {
    const h = setTimeout(() => {
      this.timers.delete(h);
      fn();
    }, ms);
    this.timers.add(h);
  }

  /** A `live-mail` event from the host. */
  liveEvent(payload: unknown): void {
    if (this.stopped || !payload || typeof payload !== "object") return;
    const { account, type } = payload as { account?: unknown; type?: unknown };
    const acc = this.accounts.find((a) => a.id === account);
    if (!acc) return;
    if (type === "quarantine") {
      this.deps.quarantineChanged(acc.id);
      const q = this.quarantine.get(acc.id);
      if (q) {
        q.n++;
        return;
      }
      const entry = { n: 1, timer: setTimeout(() => this.quarantineDue(acc.id), QUARANTINE_WINDOW_MS) };
      this.quarantine.set(acc.id, entry);
      return;
    }
    for (const ms of HINT_CHECKS_MS) this.later(ms, () => void this.check(acc.id));
  }

  private quarantineDue(id: string): void {
    const q = this.quarantine.get(id);
    this.quarantine.delete(id);
    if (!q || this.stopped || !this.deps.settings().notifications || this.deps.viewingQuarantine(id)) return;
    const acc = this.accounts.find((a) => a.id === id);
    const { title, body } = quarantineText(acc?.email, q.n);
    void this.deps.notify(title, body, { target: { account: id, folder: "quarantine" }, tag: `q-${id}` }).catch(() => {});
  }

  /** Checks one account's inbox; resolves when done (errors end it silently). */
  async check(id: string): Promise<void> {
    const acc = this.accounts.find((a) => a.id === id);
    if (!acc || acc.needsReauth || this.stopped) return;
    if (this.running.has(id)) {
      // A check asked for while one runs may be about mail the running one
      // has already missed: run once more when it ends.
      this.again.add(id);
      return;
    }
    this.running.add(id);
    try {
      const page = await this.deps.fetchInbox(id);
      if (this.stopped) return;
      const before = this.deps.readMemory();
      const { fresh, max, memory } = inboxNews(id, page, before);
      const key = memoryKey(id, page.uidValidity);
      const listed = this.listed.get(key);
      if (listed === undefined || max > listed) this.listed.set(key, max);
      if (fresh.length || (listed === undefined ? max > 0 : max > listed)) this.deps.newMail(id, fresh.length);
      if (fresh.length) {
        if (this.deps.settings().notifications) {
          let chosen = fresh;
          if (acc.vipOnly) {
            const vip = await this.deps.fetchVip(id).catch(() => [] as string[]);
            chosen = fresh.filter((m) => isVip(m.from?.address, vip));
          }
          if (chosen.length && !this.stopped) {
            const { title, body } = newMailText(acc.email, chosen, this.deps.settings().notifyPreview);
            const target: NoteTarget = { account: id, folder: "inbox", ...(chosen.length === 1 ? { uid: chosen[0].uid } : {}) };
            void this.deps.notify(title, body, { target }).catch(() => {});
          }
        }
      }
      // Laid over a fresh read, so that what other windows stored meanwhile stays.
      if (memory !== before) this.deps.writeMemory({ ...this.deps.readMemory(), ...memory });
    } catch {
      /* a failed check changes nothing; the next poll or hint tries again */
    } finally {
      this.running.delete(id);
      if (this.again.delete(id) && !this.stopped) void this.check(id);
    }
  }
}
