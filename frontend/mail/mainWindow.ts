// What only the main window does on the mail screen: launch requests, the
// tray's new-message item, messages from other windows, dropped .eml files
// and the keyboard shortcuts.

import { useEffect, useRef, type RefObject } from "react";
import { invoke } from "../core/bridge";
import { bytesToBase64 } from "../core/fileTypes";
import { t } from "../core/i18n";
import { parseMailto } from "../core/mailto";
import { emlOpener, type ComposeInit } from "../core/openers";
import { removeMessages } from "../core/listCache";
import { qk, queryClient } from "../core/query";
import { getSettings } from "../core/settings";
import { INBOX_VIEW, type View } from "../core/shell";
import { keyHasOwner, plainKey } from "../core/shortcuts";
import { toast } from "../core/ui";
import { listenWhileMounted, listenWindowMessages, onWindowMessage } from "../core/windows";

/** `{kind: "mailto", url}`, `{kind: "eml", name, base64}` or `{kind: "error", message}`. */
interface LaunchRequest {
  kind: string;
  url?: unknown;
  name?: unknown;
  base64?: unknown;
  message?: unknown;
}

export const MAX_EML_BYTES = 41943040;

/** Handles one launch request. */
export function handleLaunch(req: LaunchRequest, openCompose: (init: ComposeInit) => void): void {
  if (req.kind === "mailto") {
    const m = typeof req.url === "string" ? parseMailto(req.url) : null;
    if (m) openCompose({ to: m.to, cc: m.cc, bcc: m.bcc, subject: m.subject, text: m.body });
  } else if (req.kind === "eml") {
    if (typeof req.name === "string" && typeof req.base64 === "string") emlOpener.open({ name: req.name, base64: req.base64 });
  } else if (typeof req.message === "string" && req.message) {
    toast.error(t(req.message));
  }
}

/** What another window may ask of the main window's screen. */
export interface MainScreenTargets {
  hasAccount: (id: string) => boolean;
  show: (account: string, view: View) => void;
}

const VIEW_KINDS = new Set(["mail", "quarantine", "settings", "scheduled", "contacts", "calendar", "tasks"]);

/** A view another window asked for, when it is one this screen can show. */
export function viewFromMessage(v: unknown): View | null {
  if (!v || typeof v !== "object") return null;
  const o = v as Record<string, unknown>;
  if (typeof o.kind !== "string" || !VIEW_KINDS.has(o.kind)) return null;
  if (o.kind === "mail") {
    if (typeof o.folder !== "string" || !o.folder) return null;
    const virtual = o.virtual === "all" || o.virtual === "vip" || o.virtual === "starred" || o.virtual === "label" ? o.virtual : undefined;
    return { kind: "mail", folder: o.folder, ...(virtual ? { virtual } : {}), ...(typeof o.label === "string" ? { label: o.label } : {}) };
  }
  if (o.kind === "settings") return { kind: "settings", section: typeof o.section === "string" && o.section ? o.section : "general" };
  if (o.kind === "quarantine") return o.dir === "incoming" || o.dir === "outgoing" ? { kind: "quarantine", dir: o.dir } : { kind: "quarantine" };
  return { kind: o.kind } as View;
}

export function useMainWindowEvents(openCompose: (init?: ComposeInit) => void, screen: MainScreenTargets): void {
  const screenRef = useRef(screen);
  screenRef.current = screen;
  useEffect(() => {
    let live = true;
    const take = () =>
      invoke<LaunchRequest[]>("take_launch_requests")
        .then((list) => {
          if (!live || !Array.isArray(list)) return;
          for (const r of list) if (r && typeof r === "object") handleLaunch(r, openCompose);
        })
        .catch(() => {
          /* ignored: the next launch-request event tries again */
        });
    void take();
    const stops = [
      listenWhileMounted("launch-request", () => void take()),
      listenWhileMounted("tray-compose", () => openCompose()),
      listenWindowMessages(),
      onWindowMessage("compose", (m) => {
        if (m.init && typeof m.init === "object") openCompose(m.init as ComposeInit);
      }),
      // Another window changed what this one shows: read the account again.
      onWindowMessage("refresh", (m) => {
        if (typeof m.accId === "string" && screenRef.current.hasAccount(m.accId)) void queryClient.invalidateQueries({ queryKey: qk.account(m.accId) });
      }),
      // Messages moved or deleted elsewhere leave the lists here at once, then the counts follow.
      onWindowMessage("gone", (m) => {
        const { accId, folder, uids } = m;
        if (typeof accId !== "string" || typeof folder !== "string" || !Array.isArray(uids) || !screenRef.current.hasAccount(accId)) return;
        const ok = uids.filter((u): u is number => Number.isInteger(u) && u > 0);
        if (ok.length) removeMessages(queryClient, accId, folder, ok);
        void queryClient.invalidateQueries({ queryKey: qk.folders(accId) });
      }),
      onWindowMessage("view", (m) => {
        const view = viewFromMessage(m.view);
        if (typeof m.accId === "string" && view && screenRef.current.hasAccount(m.accId)) screenRef.current.show(m.accId, view);
      }),
    ];
    return () => {
      live = false;
      stops.forEach((s) => s());
    };
  }, [openCompose]);
}

/** Drag and drop of .eml files on the mail screen (not inside a compose window). */
export function emlDropHandlers() {
  const outsideCompose = (e: React.DragEvent) => !(e.target as Element).closest?.(".compose-window");
  return {
    onDragOver(e: React.DragEvent) {
      if (outsideCompose(e) && e.dataTransfer.types.includes("Files")) {
        e.preventDefault();
        e.dataTransfer.dropEffect = "copy";
      }
    },
    onDrop(e: React.DragEvent) {
      if (!outsideCompose(e)) return;
      const file = [...e.dataTransfer.files].find((f) => /\.eml$/i.test(f.name));
      if (!file) return;
      e.preventDefault();
      if (file.size > MAX_EML_BYTES) {
        toast.error(t("Posta dosyası çok büyük (en çok 40 MB)"));
        return;
      }
      void file.arrayBuffer().then((buf) => emlOpener.open({ name: file.name, base64: bytesToBase64(new Uint8Array(buf)) }));
    },
  };
}

const isMac = typeof navigator !== "undefined" && /Mac/.test(navigator.platform);

export interface ShortcutTargets {
  view: View;
  setView: (v: View) => void;
  setSel: (s: null) => void;
  openCompose: () => void;
  searchRef: RefObject<HTMLInputElement | null>;
  showShortcuts: () => void;
}

/** The main window's regions that F6 moves between, in order, and where the focus goes in each. */
const REGIONS: { region: string; target: string[] }[] = [
  { region: "[data-slot=folder-menu]", target: [".nav-entry.active .nav-link", ".nav-link"] },
  { region: ".list-scroll", target: [".list-scroll"] },
  { region: "[data-slot=reading-pane]", target: [".pane-toolbar button", "[data-slot=reading-pane]"] },
  { region: "[data-slot=side-bar]", target: [".side-box-toggle", ".side-hidden .chip"] },
];

/** Moves the focus to the next (or previous) region that is on screen; false when there is none. */
export function cycleRegion(back: boolean, doc: Document = document): boolean {
  const present = REGIONS.map((r) => ({ ...r, el: doc.querySelector<HTMLElement>(r.region) })).filter((r) => r.el);
  if (!present.length) return false;
  const active = doc.activeElement;
  const at = present.findIndex((r) => r.el!.contains(active));
  const next = present[(at < 0 ? (back ? present.length - 1 : 0) : at + (back ? present.length - 1 : 1)) % present.length];
  for (const sel of next.target) {
    const el = next.el!.matches(sel) ? next.el! : next.el!.querySelector<HTMLElement>(sel);
    if (!el) continue;
    if (el.tabIndex < 0 && !el.matches("button, a[href], input")) el.tabIndex = -1;
    el.focus();
    return true;
  }
  return false;
}

/** The main window's keyboard shortcuts. */
export function shortcutAction(e: KeyboardEvent, x: ShortcutTargets): boolean {
  const mod = isMac ? e.metaKey : e.ctrlKey;
  if (mod && !e.altKey) {
    const key = e.key.toLowerCase();
    if (key === "n" && !e.shiftKey) return x.openCompose(), true;
    if (key === "k") {
      if (x.view.kind !== "mail") x.setView(INBOX_VIEW);
      setTimeout(() => x.searchRef.current?.focus(), 0);
      return true;
    }
    if (key === ",") return x.setView({ kind: "settings", section: "general" }), true;
    if (key === "1") return x.setView(INBOX_VIEW), true;
    if (key === "2") return x.setView({ kind: "quarantine" }), true;
    if (key === "3") return x.setView({ kind: "calendar" }), true;
    return false;
  }
  if (e.key === "F6" && !e.ctrlKey && !e.altKey && !e.metaKey) return cycleRegion(e.shiftKey);
  const typing = keyHasOwner(document.activeElement, ".compose-window") || keyHasOwner(e.target as Element, ".compose-window");
  if (e.key === "Escape" && !typing) {
    x.setSel(null);
    return true;
  }
  if (typing || !plainKey(e)) return false;
  if (e.key === "?") return x.showShortcuts(), true;
  if (!getSettings().singleKeys) return false;
  if (e.key === "c") return x.openCompose(), true;
  if (e.key === "/") {
    if (x.view.kind !== "mail") x.setView(INBOX_VIEW);
    setTimeout(() => x.searchRef.current?.focus(), 0);
    return true;
  }
  return false;
}
