// Places where later parts of the mail screen plug in: extra items of the
// row and pane menus, sections of the reading pane (delivery panel,
// detected codes, attachments, invitation, quick reply, the header's chips,
// banners, toolbar buttons), the parts of a list row (before the subject,
// tags, hover buttons), what the row parts read for the whole list, and keys
// of the list. Each part registers what it adds; nothing is shown for a place
// no part has filled.

import { useRef, type ReactNode } from "react";
import type { MenuItem } from "../core/ui";
import type { Detail } from "./queries";
import type { Row } from "./listModel";

export interface PaneContext {
  account: string;
  folder: string;
  uid: number;
  detail: Detail;
  inMessageWindow: boolean;
  /** Moves the selection on by the after-remove rule (or clears it) before the message leaves the view. */
  leave?: () => void;
}

export type PaneSlot =
  | "delivery"
  | "codes"
  | "report"
  | "attachments"
  | "invite"
  | "afterBody"
  | "quickReply"
  | "header"
  | "sender"
  | "banner"
  | "toolbar";

/** What a list row is drawn in: the account the screen shows and the list's virtual view. */
export interface RowContext {
  activeAccount: string;
  virtual?: string;
  /** Moves the selection on by the after-remove rule before the rows leave the list. */
  leave: (rows: Row[]) => void;
  /** What the row parts read for the whole list, by the name it was registered under (rowData). */
  data: ReadonlyMap<string, unknown>;
}

export type RowPart = "subject" | "tags" | "buttons";

/** A key pressed in the list: the targets of an action and the selected row. */
export interface ListKey {
  key: string;
  targets: Row[];
  selected: Row | null;
  ctx: RowContext;
}

type SectionFn = (ctx: PaneContext) => ReactNode;
type RowMenuFn = (rows: Row[]) => MenuItem[];
type PaneMenuFn = (ctx: PaneContext) => MenuItem[];
type RowPartFn = (row: Row, ctx: RowContext) => ReactNode;
/** Answers true when it handled the key. */
type ListKeyFn = (k: ListKey) => boolean;
/** A hook the list calls once per render with the accounts its rows are of. */
type RowDataHook = (accounts: readonly string[]) => unknown;

const sections = new Map<PaneSlot, SectionFn[]>();
const rowMenus: RowMenuFn[] = [];
const paneMenus: PaneMenuFn[] = [];
const rowParts = new Map<RowPart, RowPartFn[]>();
const listKeys: ListKeyFn[] = [];
const rowData: [string, RowDataHook][] = [];

export const mailExtensions = {
  section(slot: PaneSlot, fn: SectionFn): () => void {
    const list = sections.get(slot) ?? [];
    list.push(fn);
    sections.set(slot, list);
    return () => list.splice(list.indexOf(fn), 1);
  },
  rowMenu(fn: RowMenuFn): () => void {
    rowMenus.push(fn);
    return () => rowMenus.splice(rowMenus.indexOf(fn), 1);
  },
  paneMenu(fn: PaneMenuFn): () => void {
    paneMenus.push(fn);
    return () => paneMenus.splice(paneMenus.indexOf(fn), 1);
  },
  rowPart(part: RowPart, fn: RowPartFn): () => void {
    const list = rowParts.get(part) ?? [];
    list.push(fn);
    rowParts.set(part, list);
    return () => list.splice(list.indexOf(fn), 1);
  },
  /**
   * What the row parts read besides the row, worked out once for the list
   * instead of in every row (a VIP list, say); a row part reads it as
   * `ctx.data.get(name)`, and a new value redraws the rows. Registered when
   * the module loads (the list calls the same hooks on every render), so
   * there is no taking it back.
   */
  rowData(name: string, hook: RowDataHook): void {
    rowData.push([name, hook]);
  },
  listKey(fn: ListKeyFn): () => void {
    listKeys.push(fn);
    return () => listKeys.splice(listKeys.indexOf(fn), 1);
  },
  rowPartsOf(part: RowPart, row: Row, ctx: RowContext): ReactNode[] {
    return (rowParts.get(part) ?? []).map((fn) => fn(row, ctx));
  },
  /** The list's row data (a hook): the same map for as long as every value stays the same. */
  useRowData(accounts: readonly string[]): ReadonlyMap<string, unknown> {
    const values = rowData.map(([, hook]) => hook(accounts));
    const last = useRef<{ values: unknown[]; map: ReadonlyMap<string, unknown> } | null>(null);
    if (!last.current || values.some((v, i) => v !== last.current!.values[i]))
      last.current = { values, map: new Map(rowData.map(([name], i) => [name, values[i]])) };
    return last.current.map;
  },
  handleListKey(k: ListKey): boolean {
    return listKeys.some((fn) => fn(k));
  },
  sectionsOf(slot: PaneSlot, ctx: PaneContext): ReactNode[] {
    return (sections.get(slot) ?? []).map((fn) => fn(ctx));
  },
  rowMenuItems(rows: Row[]): MenuItem[] {
    return rowMenus.flatMap((fn) => fn(rows));
  },
  paneMenuItems(ctx: PaneContext): MenuItem[] {
    return paneMenus.flatMap((fn) => fn(ctx));
  },
};
