// Places where later parts of the mail screen plug in: extra items of the
// row and pane menus, and sections of the reading pane (delivery panel,
// detected codes, attachments, invitation, quick reply). Each part registers
// what it adds; nothing is shown for a place no part has filled.

import type { ReactNode } from "react";
import type { MenuItem } from "../core/ui";
import type { Detail } from "./queries";
import type { Row } from "./listModel";

export interface PaneContext {
  account: string;
  folder: string;
  uid: number;
  detail: Detail;
  inMessageWindow: boolean;
}

export type PaneSlot = "delivery" | "codes" | "report" | "attachments" | "invite" | "afterBody" | "quickReply";

type SectionFn = (ctx: PaneContext) => ReactNode;
type RowMenuFn = (rows: Row[]) => MenuItem[];
type PaneMenuFn = (ctx: PaneContext) => MenuItem[];

const sections = new Map<PaneSlot, SectionFn[]>();
const rowMenus: RowMenuFn[] = [];
const paneMenus: PaneMenuFn[] = [];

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
