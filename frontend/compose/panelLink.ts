// What the window around compose panels needs from each of them: the reopen
// request (moving a panel to its own window), whether a draft save is
// running, the dirty test and save routine used when the application quits,
// and the close dialog. The same hook keeps the panel's restore entry fresh.

import { useEffect, useRef } from "react";
import { setWindowTitle } from "../core/bridge";
import { storePanel } from "./restoreStore";
import type { ComposeRequest } from "./request";

export interface PanelLink {
  /** The request that reopens the panel as it stands now. */
  reopen(): ComposeRequest;
  /** True while a draft save of the panel runs. */
  saving(): boolean;
  /** Not finished, not empty, and changed since the last saved draft. */
  dirty(): boolean;
  /** Saves the draft for leaving the application (waits for a running save first). */
  quitSave(): Promise<unknown>;
  /** Runs the panel's close dialog. */
  requestClose(): void;
}

export interface PanelReport {
  /** What decides whether the stored entry is stale. */
  restoreKey: string;
  nonEmpty: boolean;
  minimised: boolean;
  /** Being moved to a separate window: no restore entry is written. */
  moving: boolean;
  /** The panel fills a compose window of its own: its title names the window. */
  fill: boolean;
  title: string;
}

const links = new Map<string, PanelLink>();

export function panelLink(id: string): PanelLink | undefined {
  return links.get(id);
}

export function allPanelLinks(): PanelLink[] {
  return [...links.values()];
}

/** The close request a compose window sends to one of its panels. */
export const CLOSE_EVENT = "ov-compose-close";

export function requestPanelClose(id: string): void {
  dispatchEvent(new CustomEvent(CLOSE_EVENT, { detail: { id } }));
}

const RESTORE_CHECK_MS = 1500;
const TITLE_DELAY_MS = 300;

export function usePanelLink(id: string, link: PanelLink, report: PanelReport): void {
  const linkRef = useRef(link);
  linkRef.current = link;
  const reportRef = useRef(report);
  reportRef.current = report;

  useEffect(() => {
    const proxy: PanelLink = {
      reopen: () => linkRef.current.reopen(),
      saving: () => linkRef.current.saving(),
      dirty: () => linkRef.current.dirty(),
      quitSave: () => linkRef.current.quitSave(),
      requestClose: () => linkRef.current.requestClose(),
    };
    links.set(id, proxy);
    const onClose = (e: Event) => {
      if ((e as CustomEvent<{ id?: string }>).detail?.id === id) proxy.requestClose();
    };
    addEventListener(CLOSE_EVENT, onClose);

    // The restore entry: written when the key changed, every 1.5 s and when the page is hidden.
    let stored = "";
    const check = () => {
      const r = reportRef.current;
      if (r.moving || !r.nonEmpty) return;
      const key = `${r.restoreKey}|${r.minimised ? 1 : 0}`;
      if (key === stored) return;
      stored = key;
      storePanel(id, linkRef.current.reopen(), r.minimised);
    };
    const h = setInterval(check, RESTORE_CHECK_MS);
    const onHide = () => {
      if (document.visibilityState === "hidden") check();
    };
    document.addEventListener("visibilitychange", onHide);
    addEventListener("pagehide", check);
    return () => {
      if (links.get(id) === proxy) links.delete(id);
      removeEventListener(CLOSE_EVENT, onClose);
      clearInterval(h);
      document.removeEventListener("visibilitychange", onHide);
      removeEventListener("pagehide", check);
    };
  }, [id]);

  // A compose window is named after its panel, a moment after the subject changes.
  useEffect(() => {
    if (!report.fill) return;
    const h = setTimeout(() => {
      const title = `${report.title} — Orvane`;
      document.title = title;
      setWindowTitle(title).catch(() => {});
    }, TITLE_DELAY_MS);
    return () => clearTimeout(h);
  }, [report.fill, report.title]);
}
