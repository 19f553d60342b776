// The unread badge: a 32 × 32 red disc with the count in white, handed to the
// host's `set_unread` as 4096 RGBA byte values together with the count that
// the host writes into the title, the tray tooltip and the launcher.

import { invoke } from "./bridge";
import { orderedSetter } from "./orderedSetter";

export const BADGE_SIZE = 32;
export const BADGE_COLOR = "#d93025";

/** The text on the badge: the count, or "99+" above 99. */
export function badgeLabel(count: number): string {
  return count > 99 ? "99+" : String(count);
}

/** The font size in pixels for a label of one, two or three characters. */
export function badgeFontSize(label: string): number {
  const factor = label.length <= 1 ? 0.68 : label.length === 2 ? 0.56 : 0.42;
  return factor * BADGE_SIZE;
}

/** The part of a 2D canvas context the badge needs. */
export interface BadgeContext {
  fillStyle: string | CanvasGradient | CanvasPattern;
  font: string;
  textAlign: CanvasTextAlign;
  textBaseline: CanvasTextBaseline;
  clearRect(x: number, y: number, w: number, h: number): void;
  beginPath(): void;
  arc(x: number, y: number, r: number, start: number, end: number): void;
  fill(): void;
  fillText(text: string, x: number, y: number): void;
  getImageData(x: number, y: number, w: number, h: number): { data: ArrayLike<number> };
}

function pageContext(): BadgeContext | null {
  try {
    const canvas = document.createElement("canvas");
    canvas.width = BADGE_SIZE;
    canvas.height = BADGE_SIZE;
    return canvas.getContext("2d", { willReadFrequently: true }) as BadgeContext | null;
  } catch {
    return null;
  }
}

/** Draws the badge of `count`; null when the page cannot draw. */
export function drawBadge(count: number, ctx: BadgeContext | null = pageContext()): number[] | null {
  if (!ctx) return null;
  const size = BADGE_SIZE;
  const half = size / 2;
  const label = badgeLabel(count);
  ctx.clearRect(0, 0, size, size);
  ctx.fillStyle = BADGE_COLOR;
  ctx.beginPath();
  ctx.arc(half, half, half, 0, Math.PI * 2);
  ctx.fill();
  ctx.fillStyle = "#ffffff";
  ctx.font = `bold ${badgeFontSize(label)}px "Segoe UI", sans-serif`;
  ctx.textAlign = "center";
  ctx.textBaseline = "middle";
  ctx.fillText(label, half, half + size * 0.04);
  const data = ctx.getImageData(0, 0, size, size).data;
  if (data.length !== size * size * 4) return null;
  return Array.from(data);
}

export interface UnreadArgs {
  count: number;
  badge: boolean;
  overlay: number[] | null;
}

/** The arguments of `set_unread` for a total and the `unreadBadge` setting. */
export function unreadArgs(total: number, badgeOn: boolean, draw: (count: number) => number[] | null = drawBadge): UnreadArgs {
  const count = Number.isFinite(total) && total > 0 ? Math.min(Math.floor(total), 0xffffffff) : 0;
  const badge = badgeOn && count > 0;
  return { count, badge, overlay: badge ? draw(count) : null };
}

const unread = orderedSetter(
  (args: UnreadArgs) => invoke("set_unread", { ...args }),
  (args) => `${args.count}|${args.badge}`,
);

/** Announces the unread total to the host, after any announcement still on its way; a failure is ignored. */
export function announceUnread(total: number, badgeOn: boolean): Promise<void> {
  return unread.set(unreadArgs(total, badgeOn));
}
