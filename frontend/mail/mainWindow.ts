// What only the main window does on the mail screen: launch requests, the
// tray's new-message item, messages from other windows, dropped .eml files
// and the keyboard shortcuts.

import { useEffect, type RefObject } from "react";
import { invoke } from "../core/bridge";
import { t } from "../core/i18n";
import { parseMailto } from "../core/mailto";
import { emlOpener, type ComposeInit } from "../core/openers";
import { INBOX_VIEW, type View } from "../core/shell";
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
    toast.error(req.message);
  }
}

export function useMainWindowEvents(openCompose: (init?: ComposeInit) => void): void {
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
    ];
    return () => {
      live = false;
      stops.forEach((s) => s());
    };
  }, [openCompose]);
}

function base64OfBuffer(buf: ArrayBuffer): string {
  const bytes = new Uint8Array(buf);
  let bin = "";
  for (let i = 0; i < bytes.length; i += 0x8000) bin += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(bin);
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
      void file.arrayBuffer().then((buf) => emlOpener.open({ name: file.name, base64: base64OfBuffer(buf) }));
    },
  };
}

function inEditable(el: Element | null): boolean {
  return !!el?.closest("input, textarea, select, [contenteditable=''], [contenteditable='true'], .compose-window, [role=dialog], [role=alertdialog], [role=menu]");
}

const isMac = typeof navigator !== "undefined" && /Mac/.test(navigator.platform);

export interface ShortcutTargets {
  view: View;
  setView: (v: View) => void;
  setSel: (s: null) => void;
  openCompose: () => void;
  searchRef: RefObject<HTMLInputElement | null>;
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
  if (e.key === "Escape" && !inEditable(document.activeElement) && !inEditable(e.target as Element)) {
    x.setSel(null);
    return true;
  }
  return false;
}
