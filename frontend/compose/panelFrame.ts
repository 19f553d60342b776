// The geometry of a floating compose panel (dragging, resizing, the size kept
// for the next panel) and the small texts of its attachment rows.

import { formatSize } from "../core/datetime";
import { fileExtension } from "../core/fileTypes";

export const MIN_W = 480;
export const MIN_H = 340;
/** A maximised panel leaves this much of the window free on each side. */
export const MAX_INSET = 24;
/** Files that open in the preview overlay, when under 25 MB. */
export const PREVIEW_TYPES = ["image/png", "image/jpeg", "image/gif", "image/webp", "application/pdf"];
export const PREVIEW_MAX_BYTES = 25 * 1048576;

export interface Point {
  left: number;
  top: number;
}
export interface Rect extends Point {
  width: number;
  height: number;
}
export interface Win {
  width: number;
  height: number;
}
/** Which edges a handle moves: any of n, s, e, w (a corner has two). */
export type Edge = "n" | "s" | "e" | "w" | "ne" | "nw" | "se" | "sw";
export const EDGES: Edge[] = ["n", "s", "e", "w", "ne", "nw", "se", "sw"];

const within = (v: number, lo: number, hi: number) => Math.min(Math.max(v, lo), Math.max(lo, hi));

/** Where a dragged panel may go: its header stays reachable inside the window. */
export function clampDrag(p: Point, win: Win): Point {
  return { left: within(p.left, 0, win.width - 120), top: within(p.top, 0, win.height - 44) };
}

/** After the window shrank: a dragged panel is pulled back so that a good part of it shows. */
export function clampToWindow(p: Point, win: Win): Point {
  return { left: within(p.left, 0, win.width - 160), top: within(p.top, 0, win.height - 60) };
}

/**
 * The panel after moving the edges of handle `edge` by (dx, dy) from `start`:
 * the opposite edges stay where they were, the moved ones stay inside the
 * window, and the size stays between 480 × 340 and the window's size.
 */
export function resizeRect(start: Rect, edge: Edge, dx: number, dy: number, win: Win): Rect {
  // A window smaller than the minimum wins over it.
  const maxW = win.width;
  const maxH = win.height;
  const minW = Math.min(MIN_W, maxW);
  const minH = Math.min(MIN_H, maxH);
  let { left, top, width, height } = start;
  const right = left + width;
  const bottom = top + height;
  if (edge.includes("e")) width = within(width + dx, minW, Math.min(maxW, win.width - left));
  if (edge.includes("w")) {
    width = within(width - dx, minW, Math.min(maxW, right));
    left = right - width;
  }
  if (edge.includes("s")) height = within(height + dy, minH, Math.min(maxH, win.height - top));
  if (edge.includes("n")) {
    height = within(height - dy, minH, Math.min(maxH, bottom));
    top = bottom - height;
  }
  return { left: Math.round(left), top: Math.round(top), width: Math.round(width), height: Math.round(height) };
}

/** The size kept for new panels, as whole pixels. */
export function sizeToStore(width: number, height: number): { w: number; h: number } {
  return { w: Math.round(width), h: Math.round(height) };
}

/** The kept size when it is usable (numbers, at least 480 × 340), else null. */
export function readStoredSize(v: unknown): { w: number; h: number } | null {
  if (!v || typeof v !== "object") return null;
  const { w, h } = v as { w?: unknown; h?: unknown };
  if (typeof w !== "number" || typeof h !== "number" || !Number.isFinite(w) || !Number.isFinite(h)) return null;
  if (w < MIN_W || h < MIN_H) return null;
  return { w: Math.round(w), h: Math.round(h) };
}

/** The type badge of a file: its extension, at most 4 characters, upper case; empty without one. */
export function badgeText(filename: string): string {
  return fileExtension(filename).toUpperCase();
}

/** Whether an own attachment can be shown in the preview overlay. */
export function canPreview(contentType: string, size: number): boolean {
  return PREVIEW_TYPES.includes(contentType.toLowerCase().split(";")[0].trim()) && size < PREVIEW_MAX_BYTES;
}

/** The attachment meter: the used size, a slash, the limit and "MB"; empty when nothing is attached. */
export function meterText(bytes: number, limitMb: number): string {
  if (!(bytes > 0)) return "";
  return `${formatSize(bytes)} / ${limitMb} MB`;
}
