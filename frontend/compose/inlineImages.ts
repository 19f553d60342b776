// Images placed into the message text: which files qualify, how large they may
// be, when the bytes are kept as they are and when the image is drawn again at
// a smaller size, and the element that goes into the editor.

import { escapeHtml } from "./model";

export const INLINE_TYPES = ["image/png", "image/jpeg", "image/gif", "image/webp", "image/bmp"];
/** Largest source file read at all. */
export const MAX_SOURCE_BYTES = 26214400;
/** Largest image in the text after processing. */
export const MAX_INLINE_BYTES = 2 * 1048576;
/** Up to this size an image that needs no scaling keeps its bytes. */
export const KEEP_BYTES = 307200;
/** A re-encoded PNG above this size is encoded as JPEG instead. */
export const MAX_PNG_BYTES = 1048576;
export const MAX_SIDE = 1600;
export const SHOWN_WIDTH = 640;
export const MB = 1048576;

export function isInlineType(type: string): boolean {
  return INLINE_TYPES.includes(type.toLowerCase());
}

/** Sides after scaling the longer one down to 1600 px (never up); each at least 1. */
export function scaledSize(width: number, height: number): { scale: number; width: number; height: number } {
  const longer = Math.max(width, height);
  const scale = longer > 0 ? Math.min(1, MAX_SIDE / longer) : 1;
  return { scale, width: Math.max(1, Math.round(width * scale)), height: Math.max(1, Math.round(height * scale)) };
}

export interface Encoding {
  type: "image/png" | "image/jpeg";
  quality?: number;
  /** The result is taken only up to this many bytes; otherwise the next step is tried. */
  limit: number;
}

/**
 * What to do with a decoded image: keep its bytes (a GIF, or a small image
 * that needs no scaling and is not BMP), or draw it at `width` × `height` and
 * try the encodings in order.
 */
export type Plan = { keep: true } | { keep: false; width: number; height: number; white: boolean; steps: Encoding[] };

export function planImage(file: { type: string; size: number }, width: number, height: number): Plan {
  const type = file.type.toLowerCase();
  const s = scaledSize(width, height);
  if (type === "image/gif" || (s.scale === 1 && file.size <= KEEP_BYTES && type !== "image/bmp")) return { keep: true };
  const jpeg: Encoding[] = [
    { type: "image/jpeg", quality: 0.86, limit: MAX_INLINE_BYTES },
    { type: "image/jpeg", quality: 0.7, limit: MAX_INLINE_BYTES },
  ];
  const png = type === "image/png";
  return { keep: false, width: s.width, height: s.height, white: !png, steps: png ? [{ type: "image/png", limit: MAX_PNG_BYTES }, ...jpeg] : jpeg };
}

/** Bytes of a Base64 data URL, counted as three quarters of its Base64 length. */
export function dataUrlBytes(url: string): number {
  const comma = url.indexOf(",");
  return comma < 0 ? 0 : Math.floor(((url.length - comma - 1) * 3) / 4);
}

const DATA_IMAGE = /^data:image\/[a-z0-9.+-]+;base64,/i;

/** The bytes of every image in the text held as a Base64 data URL. */
export function inlineBytes(sources: Iterable<string>): number {
  let n = 0;
  for (const s of sources) if (DATA_IMAGE.test(s)) n += dataUrlBytes(s);
  return n;
}

/**
 * Tries each encoding in turn and returns the first data URL within its step's
 * limit; null when every step failed or was too large.
 */
export async function encodeFirstFitting(steps: Encoding[], encode: (e: Encoding) => Promise<string | null>): Promise<string | null> {
  for (const step of steps) {
    let url: string | null = null;
    try {
      url = await encode(step);
    } catch {
      url = null;
    }
    if (url && url.startsWith(`data:${step.type};base64,`) && dataUrlBytes(url) <= step.limit) return url;
  }
  return null;
}

/** The file name without its extension. */
export function altText(filename: string): string {
  const dot = filename.lastIndexOf(".");
  return dot > 0 ? filename.slice(0, dot) : filename;
}

/** The element inserted into the editor: shown at most 640 px wide, shrinking with the panel. */
export function imageHtml(url: string, filename: string, width: number, height: number): string {
  const w = Math.min(width, SHOWN_WIDTH);
  const h = Math.round((height * w) / width);
  return `<img src="${escapeHtml(url)}" alt="${escapeHtml(altText(filename))}" width="${w}" height="${h}" style="max-width:100%;height:auto">`;
}
