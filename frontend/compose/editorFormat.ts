// The editor's formatting rules that do not need the toolbar: which link
// addresses are accepted, how size, colour and quote markup is tidied after a
// command, the recent-emoji list and the values filled into templates. Every
// DOM helper works on the element it is given and nothing else.

import { escapeHtml, type Addr, type SourceMessage } from "./model";

// --- links -----------------------------------------------------------------------

// A run without white space, angle brackets or double quotes.
const RUN = `[^\\s<>"]`;
const WEB = new RegExp(`^https?://${RUN}*\\.${RUN}+$`, "i");
const MAIL = new RegExp(`^mailto:${RUN}+@${RUN}*\\.${RUN}+$`, "i");

/** Whether the link dialog may add this address (trimmed, any case). */
export function linkAccepted(address: string): boolean {
  const a = address.trim();
  return WEB.test(a) || MAIL.test(a);
}

/** The anchor inserted when nothing is selected: escaped address and text, then a non-breaking space. */
export function linkHtml(address: string, text: string): string {
  const href = address.trim();
  const shown = text.trim() || href;
  return `<a href="${escapeHtml(href)}">${escapeHtml(shown)}</a>&nbsp;`;
}

// --- spans -----------------------------------------------------------------------

const unwrap = (el: Element) => {
  el.replaceWith(...el.childNodes);
};

const bare = (el: Element) => el.attributes.length === 0 || (el.attributes.length === 1 && el.hasAttribute("style") && !el.getAttribute("style")?.trim());

/** Unwraps spans that carry no attributes (an emptied style counts as none). */
export function unwrapBareSpans(root: ParentNode): void {
  for (const s of [...root.querySelectorAll("span")]) if (bare(s)) unwrap(s);
}

/** Removes a style property; the style attribute goes when it is left empty. */
function dropStyle(el: HTMLElement, prop: string): void {
  el.style.removeProperty(prop);
  if (!el.getAttribute("style")?.trim()) el.removeAttribute("style");
}

/** Removes font sizes from everything below `root` (not from root itself). */
export function removeFontSizes(root: ParentNode): void {
  for (const el of [...root.querySelectorAll<HTMLElement>("[style]")]) if (el.style.fontSize) dropStyle(el, "font-size");
  for (const f of [...root.querySelectorAll("font[size]")]) f.removeAttribute("size");
  for (const f of [...root.querySelectorAll("font")]) if (f.attributes.length === 0) unwrap(f);
}

/** The marker the size command leaves around the selection before it becomes a span. */
export const SIZE_MARK = "7";

/**
 * Turns the size markers (`<font size="7">`) under `editor` into spans with
 * the size in pixels, font sizes inside them removed; with `px` null ("Normal")
 * the selection is lifted out of any sized element around it instead.
 * Returns the first and last node of the marked content, for the selection.
 */
export function applySizeMarks(editor: HTMLElement, px: number | null): { first: Node; last: Node } | null {
  const marks = [...editor.querySelectorAll(`font[size="${SIZE_MARK}"]`)] as HTMLElement[];
  if (!marks.length) return null;
  let first: Node | null = null;
  let last: Node | null = null;
  for (const m of marks) {
    removeFontSizes(m);
    const span = m.ownerDocument.createElement("span");
    span.append(...m.childNodes);
    m.replaceWith(span);
    if (px == null) {
      for (let outer = sizedAncestor(span, editor); outer; outer = sizedAncestor(span, editor)) {
        isolate(span, outer);
        clearSize(outer);
      }
    } else span.style.fontSize = `${px}px`;
    first ??= span.firstChild ?? span;
    last = span.lastChild ?? span;
    if (bare(span)) unwrap(span);
  }
  unwrapBareSpans(editor);
  return first && last ? { first, last } : null;
}

function sizedAncestor(from: HTMLElement, editor: HTMLElement): HTMLElement | null {
  for (let a = from.parentElement; a && a !== editor; a = a.parentElement) if (a.style?.fontSize || (a.tagName === "FONT" && a.hasAttribute("size"))) return a;
  return null;
}

function clearSize(el: HTMLElement): void {
  if (el.style?.fontSize) dropStyle(el, "font-size");
  if (el.tagName === "FONT") {
    el.removeAttribute("size");
    if (el.attributes.length === 0) unwrap(el);
  } else if (el.tagName === "SPAN" && bare(el)) unwrap(el);
}

/** Splits `anc` so that it holds `node` only: what came before and after goes to copies of it. */
function isolate(node: Node, anc: HTMLElement): void {
  const doc = anc.ownerDocument;
  const r = doc.createRange();
  r.setStart(anc, 0);
  r.setEndBefore(node);
  const before = r.extractContents();
  r.setStartAfter(node);
  r.setEnd(anc, anc.childNodes.length);
  const after = r.extractContents();
  const has = (f: DocumentFragment) => !!(f.textContent ?? "") || !!(f as unknown as ParentNode).querySelector?.("img,br");
  if (has(before)) {
    const b = anc.cloneNode(false) as HTMLElement;
    b.append(before);
    anc.before(b);
  }
  if (has(after)) {
    const a = anc.cloneNode(false) as HTMLElement;
    a.append(after);
    anc.after(a);
  }
}

// --- colours ---------------------------------------------------------------------

export interface Swatch {
  name: string;
  value: string;
}

export const TEXT_COLOURS: Swatch[] = [
  { name: "Gri", value: "#6b7280" },
  { name: "Kırmızı", value: "#dc2626" },
  { name: "Turuncu", value: "#ea580c" },
  { name: "Hardal", value: "#ca8a04" },
  { name: "Yeşil", value: "#16a34a" },
  { name: "Deniz yeşili", value: "#0d9488" },
  { name: "Mavi", value: "#2563eb" },
  { name: "Mor", value: "#7c3aed" },
  { name: "Pembe", value: "#db2777" },
];

export const HIGHLIGHTS: Swatch[] = [
  { name: "Sarı", value: "#fef08a" },
  { name: "Açık yeşil", value: "#bbf7d0" },
  { name: "Açık mavi", value: "#bae6fd" },
  { name: "Açık pembe", value: "#fbcfe8" },
  { name: "Açık turuncu", value: "#fed7aa" },
  { name: "Açık gri", value: "#e5e7eb" },
];

/** A CSS colour as "r,g,b[,a]" for comparing; unknown forms come back lower-cased. */
export function colourKey(c: string): string {
  const v = c.trim().toLowerCase();
  let m = /^#([0-9a-f]{3})$/.exec(v);
  if (m) return [...m[1]].map((d) => parseInt(d + d, 16)).join(",");
  m = /^#([0-9a-f]{6})$/.exec(v);
  if (m) return [0, 2, 4].map((i) => parseInt(m![1].slice(i, i + 2), 16)).join(",");
  const r = /^rgba?\(\s*(\d+)\s*,\s*(\d+)\s*,\s*(\d+)\s*(?:,\s*([\d.]+)\s*)?\)$/.exec(v);
  if (r) return r[4] != null && Number(r[4]) !== 1 ? `${r[1]},${r[2]},${r[3]},${Number(r[4])}` : `${r[1]},${r[2]},${r[3]}`;
  return v;
}

const transparent = (c: string) => {
  const k = colourKey(c);
  return k === "transparent" || /,0$/.test(k);
};

/** The default text colour: the `color` of the compose style, #1F2937 when it has none. */
export function defaultTextColour(composeStyle: string): string {
  const m = /(?:^|;)\s*color\s*:\s*([^;]+)/i.exec(composeStyle);
  return m ? m[1].trim() : "#1F2937";
}

/**
 * Tidies colours under `root`: text colours equal to `fallback` are removed,
 * transparent backgrounds too, and spans left without attributes unwrapped.
 */
export function dropDefaultColours(root: ParentNode, fallback: string): void {
  const key = colourKey(fallback);
  for (const el of [...root.querySelectorAll<HTMLElement>("[style]")]) {
    if (el.style.color && colourKey(el.style.color) === key) dropStyle(el, "color");
    if (el.style.backgroundColor && transparent(el.style.backgroundColor)) dropStyle(el, "background-color");
  }
  for (const f of [...root.querySelectorAll("font[color]")]) if (colourKey(f.getAttribute("color") ?? "") === key) f.removeAttribute("color");
  for (const f of [...root.querySelectorAll("font")]) if (f.attributes.length === 0) unwrap(f);
  unwrapBareSpans(root);
}

// --- quotes ----------------------------------------------------------------------

export const QUOTE_STYLE = "margin:0 0 0 .8ex;border-left:3px solid #cbd5e1;padding-left:1ex;color:#475569";
const QUOTE_COLOUR = colourKey("#475569");

const BLOCKS = new Set(["DIV", "P", "H1", "H2", "H3", "H4", "H5", "H6", "PRE", "UL", "OL", "TABLE", "BLOCKQUOTE", "HR"]);
const isBlock = (n: Node) => n.nodeType === 1 && BLOCKS.has((n as Element).tagName);

/** The quote around `node` inside `editor`, if any. */
export function quoteAt(editor: HTMLElement, node: Node | null): HTMLElement | null {
  const el = node && (node.nodeType === 1 ? (node as Element) : node.parentElement);
  const q = el?.closest("blockquote") as HTMLElement | null;
  return q && editor.contains(q) && q !== editor ? q : null;
}

/** The direct children of `parent` that form the line holding `child`: the block itself, or the run of inline nodes around it. */
function lineOf(parent: Node, child: Node): Node[] {
  if (isBlock(child)) return [child];
  const run = [child];
  for (let n = child.previousSibling; n && !isBlock(n) && !(n.nodeName === "BR"); n = n.previousSibling) run.unshift(n);
  for (let n: Node | null = child; n && n.nodeName !== "BR"; ) {
    const next: Node | null = n.nextSibling;
    if (!next || isBlock(next)) break;
    run.push(next);
    n = next;
  }
  return run.filter((n, i) => run.indexOf(n) === i && n.parentNode === parent);
}

function childOf(ancestor: Node, node: Node): Node | null {
  let n: Node | null = node;
  while (n && n.parentNode !== ancestor) n = n.parentNode;
  return n;
}

/** Wraps the line holding `node` in a styled quote; returns the quote. */
export function quoteLine(editor: HTMLElement, node: Node): HTMLElement | null {
  const top = node === editor ? editor.lastChild : childOf(editor, node);
  const doc = editor.ownerDocument;
  const q = doc.createElement("blockquote");
  q.setAttribute("style", QUOTE_STYLE);
  if (!top) {
    q.append(doc.createElement("br"));
    editor.append(q);
    return q;
  }
  const line = lineOf(editor, top);
  line[0].parentNode!.insertBefore(q, line[0]);
  if (line.length === 1 && isBlock(line[0])) q.append(line[0]);
  else {
    const div = doc.createElement("div");
    div.append(...line);
    q.append(div);
  }
  return q;
}

/** Strips the quote's look from `el` when it carries a 3 px left border. */
export function stripQuoteStyle(el: HTMLElement): void {
  if (!/^3px\b/.test(el.style.borderLeftWidth || el.style.borderLeft || "")) return;
  for (const p of ["margin", "margin-top", "margin-right", "margin-bottom", "margin-left", "border-left", "border-left-width", "border-left-style", "border-left-color", "padding-left"]) el.style.removeProperty(p);
  if (el.style.color && colourKey(el.style.color) === QUOTE_COLOUR) el.style.removeProperty("color");
  if (!el.getAttribute("style")?.trim()) el.removeAttribute("style");
}

const hasContent = (el: Element) => !!(el.textContent ?? "").trim() || !!el.querySelector("img");

/**
 * Takes the line holding `node` out of its quote as a `<div>`: the quote is
 * split around it, the quote look stripped from what moved out, and a quote
 * left without text or images removed. Returns the new line.
 */
export function unquoteLine(editor: HTMLElement, node: Node): HTMLElement | null {
  const q = quoteAt(editor, node);
  if (!q) return null;
  const doc = editor.ownerDocument;
  const top = node === q ? q.firstChild : childOf(q, node);
  const div = doc.createElement("div");
  if (top) {
    const line = lineOf(q, top);
    const after = q.cloneNode(false) as HTMLElement;
    let n = line[line.length - 1].nextSibling;
    if (n?.nodeName === "BR" && !isBlock(line[line.length - 1])) n = n.nextSibling; // the line's own break stays behind
    while (n) {
      const next: ChildNode | null = n.nextSibling;
      after.append(n);
      n = next;
    }
    if (line.length === 1 && isBlock(line[0])) {
      const b = line[0] as HTMLElement;
      if (b.tagName === "DIV" || b.tagName === "P") {
        div.append(...b.childNodes);
        for (const a of [...b.attributes]) if (a.name !== "style") div.setAttribute(a.name, a.value);
        const st = b.getAttribute("style");
        if (st) div.setAttribute("style", st);
        b.remove();
      } else div.append(b);
    } else div.append(...line);
    q.after(div);
    if (after.childNodes.length) div.after(after);
    if (!hasContent(after)) after.remove();
  } else q.after(div);
  if (!div.childNodes.length) div.append(doc.createElement("br"));
  for (const el of [div, ...div.querySelectorAll<HTMLElement>("[style]")]) stripQuoteStyle(el);
  for (const br of [...q.childNodes].filter((c) => c.nodeName === "BR" && !c.nextSibling)) br.remove();
  if (!hasContent(q)) q.remove();
  return div;
}

// --- emoji -----------------------------------------------------------------------

export const RECENT_MAX = 32;

/** The recent list after using `emoji`: it moves to the front, at most 32 kept. */
export function pushRecent(list: readonly string[], emoji: string): string[] {
  return [emoji, ...list.filter((e) => e !== emoji)].slice(0, RECENT_MAX);
}

/** The stored recent list; anything unreadable counts as empty. */
export function parseRecent(stored: string | null): string[] {
  try {
    const v: unknown = JSON.parse(stored ?? "[]");
    if (!Array.isArray(v)) return [];
    return v.filter((e): e is string => typeof e === "string" && !!e).filter((e, i, a) => a.indexOf(e) === i).slice(0, RECENT_MAX);
  } catch {
    return [];
  }
}

const set = (s: string) => [...new Intl.Segmenter("tr", { granularity: "grapheme" }).segment(s)].map((x) => x.segment).filter((x) => x.trim());

export const EMOJI_SETS: { label: string; list: string[] }[] = [
  {
    label: "Yüzler",
    list: set(
      "😀😃😄😁😆😅🤣😂🙂🙃😉😊😇🥰😍🤩😘😗😚😙😋😛😜🤪😝🤑🤗🤭🤫🤔🤐🤨😐😑😶😏😒🙄😬🤥😌😔😪🤤😴😷🤒🤕🤢🤮🤧🥵🥶🥴😵🤯🤠🥳😎🤓🧐😕😟🙁😮😯😲😳🥺😦😧😨😰😥😢😭😱😖😣😞",
    ),
  },
  {
    label: "El ve insan",
    list: set("👋🤚🖐✋🖖👌🤌🤏✌🤞🤟🤘🤙👈👉👆👇☝👍👎✊👊🤛🤜👏🙌👐🤲🤝🙏✍💪🦾👀👂👃🧠👶🧒👦👧🧑👱👨"),
  },
  {
    label: "İş",
    list: set(
      "💼📁📂🗂📅📆🗓📇📈📉📊📋📌📍📎🖇📏📐✂🗃🗄🗑🔒🔓🔏🔐🔑🗝🔨💡🔦📝✏✒🖋🖊🖌🖍📒📓📔📕📗📘📙📚📖🔖🏷💰💴💵💶💷💳🧾✉📧📨📩📤📥📦📫📮📞☎",
    ),
  },
  {
    label: "Kalp ve simge",
    list: set("❤🧡💛💚💙💜🖤🤍🤎💔❣💕💞💓💗💖💘💝💟☮✝☪🕉☯✡🔯☦⛎♈♉♊♋♌♍♎♏♐♑♒♓✅❌❓❗"),
  },
  {
    label: "Doğa ve yemek",
    list: set("🌸🌹🌺🌻🌼🌷🌱🌲🌳🌴🌵🍀🍁🍂🍃🌍🌙⭐🌞🌈☔❄🔥🌊🍏🍎🍐🍊🍋🍌🍉🍇🍓🍒🍑🥝🍅☕🍰"),
  },
];

// --- templates -------------------------------------------------------------------

/** The subject without any run of reply and forward prefixes. */
export function bareSubject(subject: string): string {
  let s = subject;
  for (let m = /^\s*(\p{L}+)\s*:/u.exec(s); m; m = /^\s*(\p{L}+)\s*:/u.exec(s)) {
    const w = m[1];
    if (!PREFIXES.has(w.toLocaleLowerCase("tr")) && !PREFIXES.has(w.toLowerCase())) break;
    s = s.slice(m[0].length);
  }
  return s.trim();
}
const PREFIXES = new Set(["re", "fw", "fwd", "ynt", "ilt"]);

const NOT_NAMES = new Set(["info", "bilgi", "iletisim", "destek", "support", "admin", "satis", "sales", "muhasebe", "noreply", "no reply"]);

/** A name guessed from an address, or "" when the local part does not look like one. */
export function nameFromAddress(address: string): string {
  const local = address.split("@")[0] ?? "";
  const words = local.replace(/[._-]+/g, " ").trim();
  if (!words || /\d{3}/.test(words) || NOT_NAMES.has(words.toLocaleLowerCase("tr")) || NOT_NAMES.has(words.toLowerCase())) return "";
  return words.replace(/\p{L}+/gu, (w) => w.charAt(0).toLocaleUpperCase("tr") + w.slice(1));
}

export interface TemplateValues {
  ad: string;
  tam_ad: string;
  eposta: string;
  adim: string;
  firmam: string;
  konu: string;
  tarih: string;
}

/** Today as "day month year" in Turkish. */
export const longDate = (d: Date) => new Intl.DateTimeFormat("tr-TR", { day: "numeric", month: "long", year: "numeric" }).format(d);

/** Fills the seven known `{key}` variables into template HTML (values escaped); other braces stay. */
export function fillTemplate(html: string, v: TemplateValues): string {
  return html.replace(/\{(ad|tam_ad|eposta|adim|firmam|konu|tarih)\}/g, (_m, k: keyof TemplateValues) => escapeHtml(v[k] ?? ""));
}

/** The values a template is filled with, from the message being written. */
export function templateValues(m: {
  to: string[];
  source?: SourceMessage | null;
  myName: string;
  organisation: string;
  subject: string;
  today: Date;
}): TemplateValues {
  const first = (m.to[0] ?? "").trim();
  const low = first.toLowerCase();
  const src = m.source;
  const known = [...(src?.replyTo ?? []), ...(src?.from ? [src.from] : []), ...(src?.to ?? []), ...(src?.cc ?? [])].find(
    (a: Addr) => (a.address ?? "").trim().toLowerCase() === low && (a.name ?? "").trim(),
  );
  const full = first ? ((known?.name ?? "").trim() || nameFromAddress(first)) : "";
  return {
    ad: full.split(/\s+/)[0] ?? "",
    tam_ad: full,
    eposta: first,
    adim: m.myName,
    firmam: m.organisation,
    konu: bareSubject(m.subject),
    tarih: longDate(m.today),
  };
}
