// The message list's search state: the delayed query text and sender and
// recipient filters, the other filters, "with attachments", the filter panel,
// and a saved search handed over by the folder menu, applied once its folder
// is shown. Everything but the search text resets when the view changes.

import { useEffect, useRef, useState } from "react";
import { serverNow } from "../core/clock";
import { applySaved, inSearchMode, MIN_QUERY, NO_FILTERS, SEARCH_DELAY_MS, type Filters, type SavedSearch } from "./searchModel";

/** The saved search the folder menu opened, waiting for its folder's list. */
let pending: { account: string; folder: string; entry: SavedSearch } | null = null;
const waiting = new Set<() => void>();

export function handSavedSearch(account: string, folder: string, entry: SavedSearch): void {
  pending = { account, folder, entry };
  for (const w of waiting) w();
}

const flushers = new Set<() => void>();

/** Ends the wait of the delayed search text and filters (Enter in a search field). */
export function searchNow(): void {
  for (const f of flushers) f();
}

/** The value after it has stood still for the delay; at once when `now(v)` says so or on `searchNow`. */
function useDelayed<T>(value: T, now: (v: T) => boolean): T {
  const [out, setOut] = useState(value);
  const latest = useRef(value);
  latest.current = value;
  useEffect(() => {
    const f = () => setOut(latest.current);
    flushers.add(f);
    return () => void flushers.delete(f);
  }, []);
  useEffect(() => {
    if (now(value)) {
      setOut(value);
      return;
    }
    const h = setTimeout(() => setOut(value), SEARCH_DELAY_MS);
    return () => clearTimeout(h);
    // `now` is a pure rule of the caller.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [value]);
  return out;
}

export interface ListSearch {
  q: string;
  /** The filters as applied (sender and recipient delayed). */
  filters: Filters;
  /** The sender and recipient fields as typed. */
  typed: { from: string; to: string };
  setFilters: (patch: Partial<Filters>) => void;
  clearFilters: () => void;
  attachments: boolean;
  setAttachments: (on: boolean) => void;
  panelOpen: boolean;
  setPanelOpen: (open: boolean) => void;
  active: boolean;
}

interface Options {
  account: string;
  /** The view's identity: account, folder and virtual view. */
  viewKey: string;
  /** The folder shown without a virtual view, else null. */
  plainFolder: string | null;
  search: string;
  setSearch: (s: string) => void;
  setUnreadOnly: (on: boolean) => void;
}

export function useListSearch(o: Options): ListSearch {
  const q = useDelayed(o.search.trim(), (v) => v.length < MIN_QUERY);
  const [filters, setAll] = useState<Filters>(NO_FILTERS);
  const [attachments, setAttachments] = useState(false);
  const [panelOpen, setPanelOpen] = useState(false);
  const from = useDelayed(filters.from, (v) => v === "");
  const to = useDelayed(filters.to, (v) => v === "");
  const applied = { ...filters, from: from.trim(), to: to.trim() };

  const opts = useRef(o);
  opts.current = o;
  const [, bump] = useState(0);
  useEffect(() => {
    const w = () => bump((n) => n + 1);
    waiting.add(w);
    return () => void waiting.delete(w);
  }, []);

  // A new view starts without filters, unless it is the folder of a saved search being opened.
  const shownKey = useRef<string | null>(null);
  useEffect(() => {
    const x = opts.current;
    const entry = pending && pending.account === x.account && pending.folder === x.plainFolder ? pending.entry : null;
    if (entry) {
      pending = null;
      const s = applySaved(entry, new Date(serverNow()));
      setAll(s.filters);
      setAttachments(s.attachments);
      x.setUnreadOnly(s.unseen);
      setPanelOpen(s.openPanel);
      x.setSearch(s.q);
    } else if (shownKey.current !== o.viewKey) {
      setAll(NO_FILTERS);
      setAttachments(false);
      x.setUnreadOnly(false);
      setPanelOpen(false);
    }
    shownKey.current = o.viewKey;
  });

  return {
    q,
    filters: applied,
    typed: { from: filters.from, to: filters.to },
    setFilters: (patch) => setAll((f) => ({ ...f, ...patch })),
    clearFilters: () => {
      setAll(NO_FILTERS);
      setAttachments(false);
    },
    attachments,
    setAttachments,
    panelOpen,
    setPanelOpen,
    active: inSearchMode(q, applied, attachments),
  };
}
