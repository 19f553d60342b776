// Looking at what a page drew, for the tests of both shells: where a piece of
// text sits on the screen (asked inside the page), and how much of a box of a
// screenshot is the warm yellow of a colour emoji face.
import { execFileSync } from "node:child_process";

/**
 * Runs in the page: the box, in the window's CSS pixels, of the first `needle`
 * in the text under `selector`, looked up inside the frame `frame` when given
 * (null when absent). Passed to the page as source: keep it self-contained.
 */
export function textBox(frame, selector, needle) {
  let doc = document;
  let dx = 0;
  let dy = 0;
  if (frame) {
    const f = document.querySelector(frame);
    if (!f || !f.contentDocument) return null;
    const r = f.getBoundingClientRect();
    doc = f.contentDocument;
    dx = r.left + f.clientLeft;
    dy = r.top + f.clientTop;
  }
  for (const root of doc.querySelectorAll(selector)) {
    const walk = doc.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    for (let n = walk.nextNode(); n; n = walk.nextNode()) {
      const at = n.data.indexOf(needle);
      if (at < 0) continue;
      const range = doc.createRange();
      range.setStart(n, at);
      range.setEnd(n, at + needle.length);
      const b = range.getBoundingClientRect();
      if (!b.width || !b.height) continue;
      const x = Math.floor(b.left + dx);
      const y = Math.floor(b.top + dy);
      return { x, y, width: Math.ceil(b.right + dx) - x, height: Math.ceil(b.bottom + dy) - y };
    }
  }
  return null;
}

/**
 * Runs in the page: the box of the first character typed into the form field
 * `selector` (a text field keeps its text out of reach of ranges): the corner
 * of its content, a little over one em wide and one line high.
 */
export function fieldStartBox(selector) {
  const el = document.querySelector(selector);
  if (!el) return null;
  const r = el.getBoundingClientRect();
  const s = getComputedStyle(el);
  const em = parseFloat(s.fontSize);
  const line = parseFloat(s.lineHeight) || 1.3 * em;
  return {
    x: Math.floor(r.left + el.clientLeft + parseFloat(s.paddingLeft)),
    y: Math.floor(r.top + el.clientTop + parseFloat(s.paddingTop)),
    width: Math.ceil(1.2 * em),
    height: Math.ceil(line),
  };
}

/** The page-side calls as one expression each, for a driver's script or page.evaluate. */
export const textBoxScript = (frame, selector, needle) =>
  `(${textBox})(${JSON.stringify(frame)}, ${JSON.stringify(selector)}, ${JSON.stringify(needle)})`;
export const fieldStartBoxScript = (selector) => `(${fieldStartBox})(${JSON.stringify(selector)})`;

/**
 * Of the box `{x, y, width, height}` of a PNG screenshot: how many pixels it
 * holds and how many are warm yellow (hue 30°-65°, strongly coloured, bright).
 * A glyph drawn in one text colour has none; the colour 😀 is mostly that.
 */
export function yellowPixels(png, box) {
  const raw = execFileSync("convert", ["png:-", "-crop", `${box.width}x${box.height}+${box.x}+${box.y}`, "+repage", "-depth", "8", "rgb:-"], {
    input: png,
    maxBuffer: 64 << 20,
  });
  let yellow = 0;
  for (let i = 0; i + 2 < raw.length; i += 3) {
    const [r, g, b] = [raw[i], raw[i + 1], raw[i + 2]];
    const max = Math.max(r, g, b);
    const chroma = max - Math.min(r, g, b);
    if (max !== r || chroma < 100 || max < 150) continue;
    const hue = (60 * (g - b)) / chroma;
    if (hue >= 30 && hue <= 65) yellow++;
  }
  return { total: raw.length / 3, yellow };
}

/** The face the colour checks look for; the monochrome fonts of the machine (DejaVu) have it too. */
export const EMOJI = "😀";

/**
 * A message for the colour checks, written the way this program writes its
 * own mail: the body's text in a block that names its own font stack.
 */
export function emojiMail(tag) {
  const subject = `Kutlama ${EMOJI} ${tag}`;
  const html = `<div style="font-family:Arial,Helvetica,sans-serif;font-size:14px;line-height:1.5;color:#1F2937">İyi ki doğdun ${EMOJI} nice yıllara</div>`;
  return { subject, html };
}

/** Where the checks find the emoji once the message is open: [what, frame, selector]. */
export const EMOJI_PLACES = [
  ["list subject", null, ".list-scroll .row .row-subject"],
  ["pane subject", null, "[data-pane=message] .message-subject"],
  ["body", "iframe.body-frame", "body"],
];

/** A drawn emoji counts as coloured when at least this share of its box is the face's yellow. */
export const COLOURED_SHARE = 0.15;
