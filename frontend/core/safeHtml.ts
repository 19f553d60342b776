// Safe HTML: outside HTML (a quoted message, an opened .eml file, pasted
// content, templates, signatures) is rebuilt through a whitelist before it is
// placed into the page. The input is parsed into an inert document (nothing
// runs, nothing loads) and copied node by node into another one, keeping only
// allowed elements and attributes. Remote images can be held back as
// placeholders (`data-ov-src`, `data-ov-bg`) until the user allows them.

const BASIC_TAGS = new Set(
  "a b big blockquote br center div em font h1 h2 h3 h4 hr i img li ol p s small span strike strong sub sup table tbody td tfoot th thead tr u ul".split(
    " ",
  ),
);
const RICH_TAGS = new Set([
  ...BASIC_TAGS,
  ..."abbr address article bdi bdo caption cite code col colgroup dd del dfn dl dt figcaption figure footer h5 h6 header ins kbd main mark pre q samp section time tt var wbr".split(
    " ",
  ),
]);
const DROPPED = new Set(
  "script style iframe object embed form input button textarea select svg math template noscript link meta base title head".split(" "),
);
const BASIC_ATTRS = new Set(
  "href src alt title width height style align valign colspan rowspan cellpadding cellspacing border bgcolor color face size dir".split(" "),
);
const RICH_ATTRS = new Set([...BASIC_ATTRS, "nowrap", "span", "start", "type", "lang", "background", "data-ov-src", "data-ov-bg"]);

const SAFE_HREF = /^(https?|mailto|tel):/i;
const REMOTE = /^https?:\/\/[^\s"'<>`]+$/i;
const DATA_IMAGE = /^data:image\/(png|jpeg|jpg|gif|webp|bmp);base64,[A-Za-z0-9+/=\s]*$/i;
const SIMPLE_BAD_STYLE = /url\s*\(|expression|javascript:|@import|behavior/i;
const RICH_BAD_VALUE = /url\s*\(|image-set\s*\(|expression\s*\(|javascript:|element\s*\(/i;
const RICH_BAD_PROPERTY =
  /^(position|z-index|inset(-.*)?|top|right|bottom|left|transform(-.*)?|translate|rotate|scale|behavior|-moz-binding|content|animation(-.*)?|cursor)$/;

/**
 * Style text with CSS escapes decoded (`\75 rl(` is `url(` to the browser) and
 * comments removed, for matching only.
 */
function cssPlain(text: string): string {
  return text
    .replace(/\/\*[\s\S]*?(\*\/|$)/g, "")
    .replace(/\\([0-9a-fA-F]{1,6})\s?/g, (_, hex: string) => {
      const cp = parseInt(hex, 16);
      return cp > 0 && cp <= 0x10ffff ? String.fromCodePoint(cp) : "\uFFFD";
    })
    .replace(/\\(.)/g, "$1");
}

function badStyle(text: string, pattern: RegExp): boolean {
  return pattern.test(text) || pattern.test(cssPlain(text));
}

/** Splits a style attribute into declarations at `;` outside quotes and parentheses. */
function declarations(style: string): string[] {
  const out: string[] = [];
  let depth = 0;
  let quote = "";
  let start = 0;
  for (let i = 0; i < style.length; i++) {
    const c = style[i];
    if (quote) {
      if (c === "\\") i++;
      else if (c === quote) quote = "";
    } else if (c === '"' || c === "'") quote = c;
    else if (c === "(") depth++;
    else if (c === ")") depth = Math.max(0, depth - 1);
    else if (c === ";" && depth === 0) {
      out.push(style.slice(start, i));
      start = i + 1;
    }
  }
  out.push(style.slice(start));
  return out.map((d) => d.trim()).filter(Boolean);
}

/** The rich sanitiser's style rules; null drops the attribute. */
function richStyle(style: string): string | null {
  const kept: Array<{ name: string; text: string; value: string }> = [];
  let droppedBackground = false;
  for (const decl of declarations(style)) {
    const colon = decl.indexOf(":");
    if (colon <= 0) continue;
    const name = cssPlain(decl.slice(0, colon)).trim().toLowerCase();
    const value = decl.slice(colon + 1).trim();
    if (RICH_BAD_PROPERTY.test(name) || badStyle(value, RICH_BAD_VALUE)) {
      if (name.startsWith("background")) droppedBackground = true;
      continue;
    }
    kept.push({ name, text: decl, value });
  }
  const rest = droppedBackground
    ? kept.filter((d) => !(d.name.startsWith("background") && cssPlain(d.value).trim().toLowerCase() === "initial"))
    : kept;
  const text = rest.map((d) => d.text).join(";");
  if (!text) return null;
  if (badStyle(text, RICH_BAD_VALUE)) return null;
  return text;
}

export interface RichOptions {
  /** Load remote images at once instead of holding them as placeholders. */
  remoteImages: boolean;
  /** The service's own origin (https); its images always load. */
  serviceOrigin?: string | null;
}

let defaultServiceOrigin: string | null = null;

/** The origin of the service base URL, for the own-host rule of images. */
export function setServiceOrigin(origin: string | null): void {
  defaultServiceOrigin = origin;
}

function onServiceHost(url: string, origin: string | null | undefined): boolean {
  if (!origin) return false;
  try {
    const u = new URL(url);
    return u.protocol === "https:" && u.origin === origin;
  } catch {
    return false;
  }
}

type AttrRule = (el: Element, name: string, value: string, out: Element) => void;

function parse(html: string): Document {
  return new DOMParser().parseFromString(`<!doctype html><html><body>${html}`, "text/html");
}

function rebuild(html: string, tags: Set<string>, attrs: Set<string>, rule: AttrRule): string {
  if (!html) return "";
  const src = parse(html);
  const dst = document.implementation.createHTMLDocument("");
  const copy = (from: Node, into: Node) => {
    for (let n = from.firstChild; n; n = n.nextSibling) {
      if (n.nodeType === Node.TEXT_NODE) {
        into.appendChild(dst.createTextNode(n.nodeValue ?? ""));
        continue;
      }
      if (n.nodeType !== Node.ELEMENT_NODE) continue;
      const el = n as Element;
      const tag = el.localName.toLowerCase();
      if (DROPPED.has(tag) || el.namespaceURI !== "http://www.w3.org/1999/xhtml") continue;
      if (!tags.has(tag)) {
        copy(el, into);
        continue;
      }
      const out = dst.createElement(tag);
      for (const a of [...el.attributes]) {
        const name = a.name.toLowerCase();
        if (attrs.has(name)) rule(el, name, a.value.trim(), out);
      }
      if (tag === "a") {
        out.setAttribute("target", "_blank");
        out.setAttribute("rel", "noopener noreferrer");
      }
      if (tag === "img" && out.hasAttribute("data-ov-src") && !out.hasAttribute("alt")) out.setAttribute("alt", "");
      into.appendChild(out);
      copy(el, out);
    }
  };
  copy(src.body, dst.body);
  return dst.body.innerHTML;
}

/** The simple sanitiser (templates and HTML inserted from them). */
export function sanitizeSimple(html: string): string {
  return rebuild(html, BASIC_TAGS, BASIC_ATTRS, (_el, name, value, out) => {
    if (name === "href") {
      if (SAFE_HREF.test(value)) out.setAttribute(name, value);
    } else if (name === "src") {
      if (/^https:\/\//i.test(value)) out.setAttribute(name, value);
    } else if (name === "style") {
      if (!badStyle(value, SIMPLE_BAD_STYLE)) out.setAttribute(name, value);
    } else out.setAttribute(name, value);
  });
}

/** The rich sanitiser (compose bodies, pasted HTML, the EML viewer, signatures). */
export function sanitizeRich(html: string, opts: RichOptions): string {
  const origin = opts.serviceOrigin === undefined ? defaultServiceOrigin : opts.serviceOrigin;
  const loads = (url: string) => opts.remoteImages || onServiceHost(url, origin);
  return rebuild(html, RICH_TAGS, RICH_ATTRS, (el, name, value, out) => {
    if (name === "href") {
      if (SAFE_HREF.test(value)) out.setAttribute(name, value);
    } else if (name === "src" || name === "data-ov-src") {
      if (el.localName !== "img") return;
      if (DATA_IMAGE.test(value)) out.setAttribute("src", value);
      else if (REMOTE.test(value)) out.setAttribute(loads(value) ? "src" : "data-ov-src", value);
    } else if (name === "background" || name === "data-ov-bg") {
      if (REMOTE.test(value)) out.setAttribute(loads(value) ? "background" : "data-ov-bg", value);
    } else if (name === "style") {
      const style = richStyle(value);
      if (style !== null) out.setAttribute("style", style);
    } else out.setAttribute(name, value);
  });
}

/** Turns the image placeholders of an element's subtree back into real attributes. */
export function restoreImagesInElement(root: Element): void {
  const move = (el: Element, from: string, to: string) => {
    const v = el.getAttribute(from);
    el.removeAttribute(from);
    if (v !== null) el.setAttribute(to, v);
  };
  for (const el of [root, ...root.querySelectorAll("[data-ov-src], [data-ov-bg]")]) {
    if (el.hasAttribute("data-ov-src")) move(el, "data-ov-src", "src");
    if (el.hasAttribute("data-ov-bg")) move(el, "data-ov-bg", "background");
  }
}

/** The same on markup (a compose body before it is sent or saved). */
export function restoreImagesInText(html: string): string {
  if (!html.includes("data-ov-")) return html;
  const doc = parse(html);
  restoreImagesInElement(doc.body);
  return doc.body.innerHTML;
}

/** Plain text of HTML: line breaks for <br> and after block ends, tidy blank lines. */
export function htmlToText(html: string): string {
  if (!html) return "";
  const marked = html.replace(/<br\b[^>]*>/gi, "\n").replace(/<\/(p|div|tr|li|h[1-6])\s*>/gi, "$&\n");
  const doc = parse(marked);
  for (const el of [...doc.body.querySelectorAll("script, style, template, noscript, title")]) el.remove();
  return (doc.body.textContent ?? "")
    .replace(/[ \t]+\n/g, "\n")
    .replace(/\n{3,}/g, "\n\n")
    .trim();
}
