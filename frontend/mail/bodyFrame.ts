// The message body's isolated frame: the document placed in it (its own
// content policy, no referrer, the reading style sheet), the rule deciding
// whether remote images may load, the frame's height and the links it holds.
// The frame is sandboxed without scripts; the page measures it and takes
// over its links from outside.

import { colourEmoji, EMOJI_CSS } from "../core/emoji";

export interface RemoteRule {
  /** The `remoteImages` setting. */
  setting: boolean;
  /** "Resimleri göster" was chosen for this message. */
  thisMessage: boolean;
  /** `trustedImageSenders` (lower-case addresses). */
  trusted: readonly string[];
  sender: string | null | undefined;
  inSpam: boolean;
}

/** Remote images load by the setting, by choice for this message, or for a trusted sender outside spam. */
export function remoteImagesAllowed(r: RemoteRule): boolean {
  if (r.setting || r.thisMessage) return true;
  const s = (r.sender ?? "").trim().toLowerCase();
  return !r.inSpam && !!s && r.trusted.includes(s);
}

/** `trustedImageSenders` with an address appended (lower case, once, the last 500 kept). */
export function withTrustedSender(list: readonly string[], address: string): string[] {
  const a = address.trim().toLowerCase();
  return [...list.filter((x) => x !== a), a].slice(-500);
}

export function framePolicy(remote: boolean): string {
  const extra = remote ? " https:" : "";
  return [
    "default-src 'none'",
    `img-src data: cid: blob:${extra}`,
    `font-src data:${extra}`,
    "style-src 'unsafe-inline'",
    "script-src 'none'",
    "object-src 'none'",
    "frame-src 'none'",
    "child-src 'none'",
    "media-src 'none'",
    "connect-src 'none'",
    "form-action 'none'",
    "base-uri 'none'",
  ].join("; ");
}

const ZOOM = { small: 0.92, normal: 1, large: 1.12 } as const;

/** The frame's colours: light, or (dark theme, a body without colours of its own) the dark theme's. */
const LIGHT = { bg: "#fff", text: "#1F2937", link: "#0059B3", quoteLine: "#CBD5E1", quote: "#475569" };
const DARK = { bg: "#1a1f27", text: "#e6e9ee", link: "#8cc6ff", quoteLine: "#3a4452", quote: "#b4bcc8" };

function frameStyle(textSize: keyof typeof ZOOM, dark: boolean): string {
  const c = dark ? DARK : LIGHT;
  return `${EMOJI_CSS}
html{background:${c.bg};color-scheme:${dark ? "dark" : "light"}}
body{margin:0;padding:12px 16px 14px;max-width:920px;font:14.5px/1.55 "Segoe UI",Arial,sans-serif;color:${c.text};overflow-wrap:anywhere;word-break:break-word;zoom:${ZOOM[textSize] ?? 1}}
img,table{max-width:100%}
img{height:auto}
a{color:${c.link}}
blockquote{border-left:2px solid ${c.quoteLine};padding-left:12px;margin-left:0;color:${c.quote}}
pre{white-space:pre-wrap}
body>pre:only-child{font:inherit;margin:0}`;
}

/**
 * Whether a body sets colours of its own (text or background, in styles or
 * the old attributes): such a body keeps the light surface it was made for.
 */
export function hasOwnColours(html: string): boolean {
  return /(?:^|[\s;"'{])(?:color|background(?:-color)?)\s*:|\b(?:bgcolor|color|text)\s*=/i.test(html);
}

/**
 * Elements that must never reach the frame even if the prepared body still
 * holds them: the frame's policy stops scripts and loads, but not a meta
 * refresh or a base address, and frames or forms have no place in a body.
 */
const REMOVED = "script, meta, base, link, iframe, frame, frameset, object, embed, applet, noscript, template, portal";
const URL_ATTRS = ["href", "src", "action", "formaction", "xlink:href", "background", "poster", "srcset"];

function scrubOnce(html: string): string {
  const doc = new DOMParser().parseFromString(`<!doctype html><html><body>${html}`, "text/html");
  for (const el of [...doc.querySelectorAll(REMOVED)]) el.remove();
  for (const form of [...doc.querySelectorAll("form")]) form.replaceWith(...form.childNodes);
  for (const el of [...doc.body.querySelectorAll("*")]) {
    for (const a of [...el.attributes]) {
      const name = a.name.toLowerCase();
      if (name.startsWith("on")) el.removeAttribute(a.name);
      else if (URL_ATTRS.includes(name) && /^\s*(javascript|vbscript|data:text\/html)/i.test(a.value.replace(/[\u0000-\u001f]/g, "")))
        el.removeAttribute(a.name);
    }
  }
  return doc.body.innerHTML;
}

/**
 * The body markup as it goes into the frame (parsed inertly, dangerous parts
 * removed). Markup that parses differently once serialised (foreign content
 * tricks) is scrubbed again until it is stable; what never settles loses its
 * SVG and MathML.
 */
export function scrubBody(html: string): string {
  let out = scrubOnce(html);
  for (let i = 0; i < 3; i++) {
    const again = scrubOnce(out);
    if (again === out) return out;
    out = again;
  }
  const doc = new DOMParser().parseFromString(`<!doctype html><html><body>${out}`, "text/html");
  for (const el of [...doc.querySelectorAll("svg, math")]) el.remove();
  return scrubOnce(doc.body.innerHTML);
}

function escapeText(s: string): string {
  return s.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
}

/**
 * The whole document of the frame. A text body is shown preformatted, in the
 * body font; emoji are drawn in colour whatever fonts the body names.
 */
export function frameDocument(
  body: { html?: string; text?: string },
  opts: { remote: boolean; textSize?: "small" | "normal" | "large"; dark?: boolean },
): string {
  const scrubbed = body.html ? scrubBody(body.html) : null;
  const inner = colourEmoji(scrubbed ?? `<pre>${escapeText(body.text ?? "")}</pre>`);
  const dark = !!opts.dark && !(scrubbed !== null && hasOwnColours(scrubbed));
  const policy = framePolicy(opts.remote).replace(/"/g, "&quot;");
  return `<!doctype html><html><head><meta charset="utf-8"><meta http-equiv="Content-Security-Policy" content="${policy}"><meta name="referrer" content="no-referrer"><style>${frameStyle(opts.textSize ?? "normal", dark)}</style></head><body>${inner}</body></html>`;
}

export const FRAME_SANDBOX = "allow-same-origin";

/** The height the frame needs: the document's, or the lowest element edge among the first 4000, plus 4. */
export function contentHeight(doc: Document): number {
  const root = doc.documentElement;
  let h = Math.max(root?.scrollHeight ?? 0, doc.body?.scrollHeight ?? 0);
  const all = doc.body ? doc.body.getElementsByTagName("*") : [];
  const n = Math.min(all.length, 4000);
  const top = root?.getBoundingClientRect().top ?? 0;
  for (let i = 0; i < n; i++) {
    const b = (all[i] as Element).getBoundingClientRect().bottom - top;
    if (b > h) h = b;
  }
  return Math.ceil(h) + 4;
}

/** The link a click landed on: its address and text (first 300 characters); null for none or a bare "#". */
export function linkOfEvent(target: EventTarget | null): { href: string; text: string } | null {
  const el = target && (target as Element).closest ? (target as Element).closest("a[href], area[href]") : null;
  if (!el) return null;
  const href = (el.getAttribute("href") ?? "").trim();
  if (!href || href === "#") return null;
  return { href, text: (el.textContent ?? "").trim().slice(0, 300) };
}
