// Importing a signature made in another mail program: decoding a saved
// .htm file, cleaning the pasted or saved HTML (office markup out, the style
// sheet's simple rules written into the elements), matching local images to
// picked files and the size limits of a stored signature.

export const MAX_IMPORT_FILE = 2 * 1024 * 1024;
export const MAX_IMAGE_FILE = 300 * 1024;
const MAX_HTML = 65536;
const MAX_IMAGES = 1500000;

const has = (b: Uint8Array, ...magic: number[]) => magic.every((m, i) => b[i] === m);

function decoderFor(name: string): string | null {
  const n = name.toLowerCase();
  if (["utf-8", "utf8"].includes(n)) return "utf-8";
  if (["windows-1254", "cp1254", "iso-8859-9", "latin5"].includes(n)) return "windows-1254";
  if (["windows-1252", "cp1252", "iso-8859-1", "latin1", "us-ascii"].includes(n)) return "windows-1252";
  try {
    new TextDecoder(n);
    return n;
  } catch {
    return null;
  }
}

/** The text of a saved signature file, by its byte-order mark, its declared charset, or a guess. */
export function decodeSignatureFile(bytes: Uint8Array): string {
  if (has(bytes, 0xef, 0xbb, 0xbf)) return new TextDecoder("utf-8").decode(bytes.subarray(3));
  if (has(bytes, 0xff, 0xfe)) return new TextDecoder("utf-16le").decode(bytes.subarray(2));
  if (has(bytes, 0xfe, 0xff)) return new TextDecoder("utf-16be").decode(bytes.subarray(2));
  const head = new TextDecoder("latin1").decode(bytes.subarray(0, 4096));
  const m = /charset\s*=\s*["']?([\w.:-]+)/i.exec(head);
  const named = m ? decoderFor(m[1]) : null;
  if (named) return new TextDecoder(named).decode(bytes);
  try {
    return new TextDecoder("utf-8", { fatal: true }).decode(bytes);
  } catch {
    return new TextDecoder("windows-1254").decode(bytes);
  }
}

const KEPT_CSS = new Set([
  "color",
  "background-color",
  "font-size",
  "font-family",
  "font-weight",
  "font-style",
  "text-decoration",
  "text-align",
  "text-transform",
  "line-height",
  "letter-spacing",
  "vertical-align",
]);
const keptProperty = (p: string) => KEPT_CSS.has(p) || /^(margin|padding|border)(-(top|right|bottom|left))?$/.test(p);
const OFFICE = /^(o|v|w|m|st1):/i;

interface Rule {
  tag: string | null;
  cls: string | null;
  specificity: number;
  order: number;
  css: string;
}

function parseRules(css: string): Rule[] {
  const rules: Rule[] = [];
  // At-rules (with their blocks) go first.
  let text = css.replace(/\/\*[\s\S]*?\*\//g, "");
  text = text.replace(/@[^{;]*\{(?:[^{}]*\{[^{}]*\})*[^{}]*\}/g, "").replace(/@[^;{]*;/g, "");
  let order = 0;
  for (const m of text.matchAll(/([^{}]+)\{([^{}]*)\}/g)) {
    const decls = m[2]
      .split(";")
      .map((d) => d.trim())
      .filter((d) => {
        const p = d.split(":")[0]?.trim().toLowerCase();
        return !!p && d.includes(":") && keptProperty(p);
      })
      .join(";");
    if (!decls) continue;
    for (const sel of m[1].split(",")) {
      const s = sel.trim().replace(/:(link|visited)$/i, "");
      const mm = /^([a-z][a-z0-9]*)?(?:\.([\w-]+))?$/i.exec(s);
      if (!mm || (!mm[1] && !mm[2])) continue;
      rules.push({ tag: mm[1]?.toLowerCase() ?? null, cls: mm[2] ?? null, specificity: mm[2] ? (mm[1] ? 11 : 10) : 1, order: order++, css: decls });
    }
  }
  return rules.sort((a, b) => a.specificity - b.specificity || a.order - b.order);
}

const BLOCKS_REMOVED = ["script", "style", "head", "title", "xml", "template", "noscript"];
const TAGS_UNWRAPPED = ["html", "body"];
const TAGS_DROPPED = ["meta", "link", "base"];

/** The HTML of another program's signature made ready for the free-form editor. */
export function cleanImportedHtml(input: string): string {
  let html = input;
  const lt = html.indexOf("<");
  if (lt > 0 && /^Version:\d/i.test(html.trim())) html = html.slice(lt);
  const styles = [...html.matchAll(/<style[^>]*>([\s\S]*?)<\/style>/gi)].map((m) => m[1]).join("\n").slice(0, 200000);
  const frag = /<!--StartFragment-->([\s\S]*?)<!--EndFragment-->/i.exec(html);
  const body = /<body[^>]*>([\s\S]*?)(<\/body>|$)/i.exec(html);
  html = frag ? frag[1] : body ? body[1] : html;
  html = html.replace(/<!--\[if[\s\S]*?<!\[endif\]-->/gi, "").replace(/<!\[if[\s\S]*?<!\[endif\]>/gi, "").replace(/<!--[\s\S]*?-->/g, "");
  const doc = new DOMParser().parseFromString(`<!doctype html><html><body>${html}</body></html>`, "text/html");
  const root = doc.body;
  root.querySelectorAll(BLOCKS_REMOVED.join(",")).forEach((e) => e.remove());
  root.querySelectorAll(TAGS_DROPPED.join(",")).forEach((e) => e.remove());
  for (const el of [...root.querySelectorAll("*")]) {
    if (OFFICE.test(el.tagName) || TAGS_UNWRAPPED.includes(el.tagName.toLowerCase())) {
      el.replaceWith(...el.childNodes);
      continue;
    }
    for (const a of [...el.attributes]) if (OFFICE.test(a.name)) el.removeAttribute(a.name);
  }
  const rules = parseRules(styles);
  if (rules.length)
    for (const el of [...root.querySelectorAll("*")]) {
      const tag = el.tagName.toLowerCase();
      const classes = (el.getAttribute("class") ?? "").split(/\s+/).filter(Boolean);
      const applied = rules.filter((r) => (!r.tag || r.tag === tag) && (!r.cls || classes.includes(r.cls))).map((r) => r.css);
      if (!applied.length) continue;
      const own = el.getAttribute("style") ?? "";
      el.setAttribute("style", [...applied, own].filter((x) => x.trim()).join(";"));
    }
  root.querySelectorAll("[class]").forEach((e) => e.removeAttribute("class"));
  for (let i = 0; i < 10; i++) {
    const last = root.lastElementChild;
    if (!last || last.tagName !== "P" || (last.textContent ?? "").replace(/\u00a0/g, "").trim() || last.querySelector("img")) break;
    last.remove();
  }
  return root.innerHTML.trim();
}

/** The key a local image is matched by: its file name, lower case, without prefixes and suffixes. */
export function imageKey(src: string): string {
  let s = src.replace(/^cid:/i, "").replace(/[?#].*$/, "");
  s = s.slice(Math.max(s.lastIndexOf("/"), s.lastIndexOf("\\")) + 1);
  s = s.replace(/^clip_(image\d)/i, "$1").replace(/(\.[a-z0-9]{2,5})@.*$/i, "$1");
  try {
    s = decodeURIComponent(s);
  } catch {
    /* kept as it is */
  }
  return s.toLowerCase();
}

export const isLocalImage = (src: string) => !/^(https?:|data:image\/)/i.test(src.trim());

/** Local image keys of an HTML signature, each once. */
export function localImageKeys(html: string): string[] {
  const doc = new DOMParser().parseFromString(html, "text/html");
  return [...new Set([...doc.querySelectorAll("img")].map((i) => i.getAttribute("src") ?? "").filter(isLocalImage).map(imageKey))];
}

/** Puts picked images (data URLs by key) in place of local ones; the others are removed and counted. */
export function matchImages(html: string, picked: Record<string, string>): { html: string; matched: number; missing: number } {
  const doc = new DOMParser().parseFromString(html, "text/html");
  let matched = 0;
  let missing = 0;
  for (const img of [...doc.querySelectorAll("img")]) {
    const src = img.getAttribute("src") ?? "";
    if (!isLocalImage(src)) continue;
    const data = picked[imageKey(src)];
    if (data) {
      img.setAttribute("src", data);
      matched++;
    } else {
      img.remove();
      missing++;
    }
  }
  return { html: doc.body.innerHTML, matched, missing };
}

/** The refusal of an HTML signature that is too large or empty, or null when it may be used. */
export function signatureLimitError(html: string): string | null {
  const urls = [...html.matchAll(/data:image\/[^"')\s]+/gi)].map((m) => m[0]);
  const total = urls.reduce((n, u) => n + u.length, 0);
  const length = html.length - total + urls.length * 70;
  if (length > MAX_HTML) return "İmza çok uzun (en çok 64 KB). Gereksiz biçimleri ya da metni azaltıp yeniden deneyin.";
  if (total > MAX_IMAGES) return "İmzadaki resimlerin toplamı çok büyük (en çok 1 MB). Daha küçük resimler seçin.";
  const doc = new DOMParser().parseFromString(html, "text/html");
  if (!doc.querySelector("img") && !(doc.body.textContent ?? "").trim()) return "İmzada görünen bir metin ya da resim yok.";
  return null;
}
