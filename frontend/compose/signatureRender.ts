// The generators of a structured signature's e-mail-safe HTML (tables and inline
// styles only) and of its plain-text version, with the links its rows make.

import { escapeHtml } from "./model";
import {
  FONTS,
  GRID_ROWS,
  HEADER_BLOCKS,
  ICON_STYLES,
  NETWORKS,
  readBuilder,
  STYLE_OF,
  type Block,
  type Builder,
  type CellStyle,
  type Detail,
  type Grid,
  type Social,
} from "./signatureBuilder";

const TEXT_SIZES: Record<string, number> = { s: 12, m: 13, l: 16, xl: 19 };
const FONT_SIZES: Record<string, number> = { s: 12, m: 13, l: 15 };
const DISCLAIMER_SIZES: Record<string, number> = { xs: 10, s: 11, m: 12 };

// --- shared pieces ---------------------------------------------------------------------

const HEX = /^#([0-9a-f]{3}|[0-9a-f]{6})$/i;
/** A colour as written when it is # and 3 or 6 hex digits, else the fallback. */
export const colour = (c: unknown, fallback: string) => (typeof c === "string" && HEX.test(c) ? c : fallback);

const esc = escapeHtml;
const escLines = (s: string) => esc(s).replace(/\r?\n/g, "<br>");
const str = (v: unknown) => (typeof v === "string" ? v : "");
const sep5 = (s: unknown, fallback = "") => (typeof s === "string" ? s : fallback).slice(0, 5);
const clamp = (n: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, n));

/** An address typed for the web: https:// added without a scheme; only http and https pass. */
export function webAddress(v: string): string | null {
  const s = v.trim();
  if (!s || /\s/.test(s)) return null;
  const full = /^[a-z][a-z0-9+.-]*:/i.test(s) ? s : `https://${s}`;
  return /^https?:\/\/[^/\s]/i.test(full) ? full : null;
}

/** A web address as shown: without its scheme and trailing slash. */
export const webShown = (v: string) => v.trim().replace(/^[a-z][a-z0-9+.-]*:\/\//i, "").replace(/\/+$/, "");

/** Where a contact row links, or null when it stays text. */
export function detailHref(d: Detail): string | null {
  const v = str(d.value).trim();
  switch (d.kind) {
    case "email":
      return /^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(v) ? `mailto:${v}` : null;
    case "web":
      return webAddress(v);
    case "phone":
    case "mobile": {
      const kept = v.replace(/[^\d+]/g, "");
      return kept.length >= 6 ? `tel:${kept}` : null;
    }
    case "whatsapp": {
      const digits = v.replace(/\D/g, "");
      return digits.length >= 8 ? `https://wa.me/${digits}` : null;
    }
    default:
      return null;
  }
}

/** The address a social entry links to, or null when it cannot be used. */
export function socialHref(s: Social): string | null {
  const net = NETWORKS.find((n) => n.net === s.net);
  const v = str(s.url).trim();
  if (!net || !v) return null;
  if (/^[a-z][a-z0-9+.-]*:/i.test(v) || /^www\./i.test(v) || /\.[a-z]{2,}($|\/)/i.test(v)) {
    let full = /^[a-z][a-z0-9+.-]*:/i.test(v) ? v : `https://${v}`;
    full = full.replace(/^http:\/\//i, "https://");
    return /^https:\/\/[^/\s]+/i.test(full) && !/\s/.test(full) ? full : null;
  }
  const handle = net.net === "whatsapp" ? v.replace(/\D/g, "") : v.replace(/^@+/, "");
  return handle ? net.base + encodeURIComponent(handle) : null;
}

export interface GenOptions {
  /** The service's signature-icon location (…/sig), without a trailing slash. */
  iconBase: string;
}

// --- the HTML generator ------------------------------------------------------------------

class Html {
  readonly base: string;
  constructor(
    readonly b: Builder,
    readonly o: GenOptions,
  ) {
    this.base = `font-family:${FONTS[b.font] ?? FONTS.arial};font-size:${FONT_SIZES[b.fontSize] ?? 13}px;line-height:1.5;color:${this.text}`;
  }
  get text() {
    return colour(this.b.textColor, "#334155");
  }
  get accent() {
    return colour(this.b.accent, "#007BDC");
  }
  link(href: string, inner: string) {
    return `<a href="${esc(href)}" style="color:${colour(this.b.linkColor, "#007BDC")};text-decoration:none">${inner}</a>`;
  }
  sepSpan(s: string) {
    return `<span style="color:${this.text}">${esc(s)}</span>`;
  }

  item(block: Block): string | null {
    const text = str(this.b[block as "name" | "title" | "company"]).trim();
    if (!text) return null;
    const st = this.b[STYLE_OF[block]] ?? {};
    const css = `font-size:${TEXT_SIZES[st.size ?? "m"] ?? 13}px;color:${colour(st.color, "#0F172A")};font-weight:${st.bold ? "bold" : "normal"};font-style:${st.italic ? "italic" : "normal"}${st.underline ? ";text-decoration:underline" : ""}`;
    return `<span style="${css}">${esc(text)}</span>`;
  }

  headerFlat(): string {
    const items = HEADER_BLOCKS.map((h) => this.item(h)).filter((x): x is string => !!x);
    if (!items.length) return "";
    if (this.b.header === "inline") return `<div style="line-height:1.4">${items.join(this.sepSpan(sep5(this.b.headerSep, ", ")))}</div>`;
    return items.map((x, i) => `<div style="line-height:1.35${i ? ";margin-top:2px" : ""}">${x}</div>`).join("");
  }

  headerGrouped(blocks: Block[]): string {
    const lines = headerLines(this.b, blocks);
    return lines
      .map((ln, i) => {
        const parts = ln.map((h, j) => (j ? this.sepSpan(sep5(separatorAfter(this.b, ln[j - 1]))) : "") + this.item(h));
        const align = this.b[STYLE_OF[ln[0]]]?.align ?? "left";
        return `<div style="line-height:1.35;text-align:${align}${i ? ";margin-top:2px" : ""}">${parts.join("")}</div>`;
      })
      .join("");
  }

  details(top: number): string {
    const rows = visibleDetails(this.b);
    if (!rows.length) return "";
    const b = this.b;
    const ls = `color:${colour(b.labelColor, this.accent)}${b.labelBold ? ";font-weight:bold" : ""}${b.labelItalic ? ";font-style:italic" : ""}${b.labelUnderline ? ";text-decoration:underline" : ""}`;
    const vs = b.valueStyle;
    const vcss = vs ? [vs.bold && "font-weight:bold", vs.italic && "font-style:italic", vs.underline && "text-decoration:underline"].filter(Boolean).join(";") : "";
    const value = (d: Detail) => {
      const href = detailHref(d);
      const shown = d.kind === "web" && href ? webShown(d.value) : d.value.trim();
      let inner = escLines(shown);
      if (vcss) inner = `<span style="${vcss}">${inner}</span>`;
      return href ? this.link(href, inner) : inner;
    };
    const label = (d: Detail) => (b.showLabels && str(d.label).trim() ? str(d.label).trim() : "");
    if (b.detailLayout === "row") {
      const parts = rows.map((d) => (label(d) ? `<span style="${ls}">${esc(label(d))}</span> ` : "") + value(d));
      return `<div style="margin-top:${top}px">${parts.join(this.sepSpan(sep5(b.detailSep, " | ")))}</div>`;
    }
    const trs = rows
      .map((d) => `<tr>${label(d) ? `<td style="padding:0 10px 0 0;white-space:nowrap;vertical-align:top;${ls}">${esc(label(d))}</td>` : ""}<td style="vertical-align:top">${value(d)}</td></tr>`)
      .join("");
    return `<table cellpadding="0" cellspacing="0" border="0" style="margin-top:${top}px;${this.base}">${trs}</table>`;
  }

  social(top: number): string {
    const list = visibleSocial(this.b);
    if (!list.length) return "";
    const b = this.b;
    const size = [16, 20, 24, 32].includes(b.iconSize) ? b.iconSize : 20;
    const style = ICON_STYLES.some((s) => s.key === b.iconStyle) ? b.iconStyle : "round";
    const column = b.socialLayout === "column";
    const cell = (s: { net: string; href: string; label: string }) =>
      `<td style="padding:${column ? "0 0 6px 0" : "0 6px 0 0"}">${this.link(
        s.href,
        `<img src="${esc(`${this.o.iconBase}/${style}/${s.net}.png`)}" width="${size}" height="${size}" alt="${esc(s.label)}" style="width:${size}px;height:${size}px;display:block;border:0">`,
      )}</td>`;
    const rows = column ? list.map((s) => `<tr>${cell(s)}</tr>`).join("") : `<tr>${list.map(cell).join("")}</tr>`;
    const align = b.socialAlign;
    const place = align === "right" ? ";margin-left:auto" : align === "center" ? ";margin-left:auto;margin-right:auto" : "";
    return `<table cellpadding="0" cellspacing="0" border="0" style="margin-top:${top}px${place}"${align === "right" || align === "center" ? ` align="${align}"` : ""}>${rows}</table>`;
  }

  logo(): string {
    const b = this.b;
    const url = str(b.logoUrl).trim();
    if (!/^https:\/\/[^\s"'<>]+$/i.test(url)) return "";
    const w = clamp(Math.round(Number(b.logoWidth) || 120), 40, 400);
    const alt = str(b.logoAlt).trim() || str(b.company).trim() || str(b.name).trim() || "Logo";
    const img = `<img src="${esc(url)}" alt="${esc(alt)}" width="${w}" style="display:block;border:0;outline:none;width:${w}px;max-width:100%;height:auto">`;
    const href = str(b.logoLink).trim() ? webAddress(b.logoLink) : null;
    return href ? `<a href="${esc(href)}">${img}</a>` : img;
  }

  disclaimer(): string {
    const d = str(this.b.disclaimer).trim();
    if (!d) return "";
    const css = `font-family:${FONTS[this.b.font] ?? FONTS.arial};font-size:${DISCLAIMER_SIZES[this.b.disclaimerSize] ?? 10}px;line-height:1.45;color:${colour(this.b.disclaimerColor, "#94A3B8")};margin-top:12px;max-width:560px`;
    return `<div style="${css}">${escLines(d)}</div>`;
  }

  cellCss(id: string): string {
    const st: CellStyle = this.b.grid?.style?.[id] ?? {};
    const pad = (n: unknown) => clamp(Math.round(Number(n) || 0), 0, 60);
    let css = `padding:${pad(st.pt)}px ${pad(st.pr)}px ${pad(st.pb)}px ${pad(st.pl)}px;vertical-align:${st.valign === "middle" || st.valign === "bottom" ? st.valign : "top"}`;
    if (st.bg && HEX.test(st.bg)) css += `;background-color:${st.bg}`;
    for (const [key, side] of [["bt", "top"], ["br", "right"], ["bb", "bottom"], ["bl", "left"]] as const) {
      const bd = st[key];
      if (!bd || !["solid", "dashed", "dotted"].includes(bd.style)) continue;
      const w = clamp(Math.round(Number(bd.w) || 1), 1, 8);
      const c = bd.color === "accent" ? this.accent : colour(bd.color, this.accent);
      css += `;border-${side}:${w}px ${bd.style} ${c}`;
    }
    return css;
  }

  cell(blocks: Block[]): string {
    let out = "";
    let group: Block[] = [];
    const flush = () => {
      if (group.length) out += this.headerGrouped(group);
      group = [];
    };
    for (const bl of blocks) {
      if (HEADER_BLOCKS.includes(bl)) {
        group.push(bl);
        continue;
      }
      flush();
      if (bl === "details") out += this.details(out ? 6 : 0);
      else if (bl === "social") out += this.social(out ? 8 : 0);
      else if (bl === "logo") {
        const l = this.logo();
        if (l) out += `<div${out ? ' style="margin-top:6px"' : ""}>${l}</div>`;
      }
    }
    flush();
    return out;
  }

  grid(): string {
    const g = this.b.grid!;
    const rows = GRID_ROWS.map((ids) => {
      const cells = ids.map((id) => this.cell(cellBlocks(g, id)));
      if (cells.every((c) => !c)) return "";
      if (ids.length === 1) return `<tr><td colspan="3" style="${this.cellCss(ids[0])}">${cells[0]}</td></tr>`;
      return `<tr>${ids.map((id, i) => `<td style="${this.cellCss(id)}">${cells[i]}</td>`).join("")}</tr>`;
    }).join("");
    const body = rows ? `<div style="margin-top:18px"><table cellpadding="0" cellspacing="0" border="0" style="border-collapse:collapse;${this.base}">${rows}</table></div>` : "";
    return body + this.disclaimer();
  }

  flat(): string {
    const b = this.b;
    const logo = this.logo();
    const layout = logo ? b.layout : b.layout === "card" ? "card" : "text-only";
    const header = this.headerFlat();
    const side = layout === "logo-left" || layout === "logo-right";
    const underLogo = b.socialPos === "logo" && !!logo && side;
    const details = this.details(header ? 6 : 0);
    const socialText = underLogo ? "" : this.social(header || details ? 8 : 0);
    const text = header + details + socialText;
    const logoCell = logo + (underLogo ? this.social(8) : "");
    const accent = this.accent;
    let body = "";
    if (!text && !logo) body = "";
    else if (layout === "logo-left")
      body = `<table cellpadding="0" cellspacing="0" border="0" style="${this.base}"><tr><td style="padding:0 14px 0 0;vertical-align:${underLogo ? "top" : "middle"}">${logoCell}</td><td style="vertical-align:top${b.divider ? `;border-left:2px solid ${accent};padding-left:14px` : ""}">${text}</td></tr></table>`;
    else if (layout === "logo-right")
      body = `<table cellpadding="0" cellspacing="0" border="0" style="${this.base}"><tr><td style="vertical-align:top${b.divider ? `;border-right:2px solid ${accent};padding-right:14px` : ""}">${text}</td><td style="padding:0 0 0 14px;vertical-align:${underLogo ? "top" : "middle"}">${logoCell}</td></tr></table>`;
    else if (layout === "logo-top")
      body = `<table cellpadding="0" cellspacing="0" border="0" style="${this.base}"><tr><td style="padding:0 0 10px 0">${logo}</td></tr><tr><td style="${b.divider ? `border-top:2px solid ${accent};padding-top:10px` : "padding:0"}">${text}</td></tr></table>`;
    else if (layout === "card") {
      const rule = details ? `<div style="border-top:1px solid #E2E8F0;margin-top:10px;padding-top:8px">${this.details(0)}</div>` : "";
      body = `<table cellpadding="0" cellspacing="0" border="0" style="border:1px solid #E2E8F0;border-radius:12px;max-width:460px;${this.base}"><tr><td style="height:6px;background-color:${accent};border-radius:12px 12px 0 0;font-size:0;line-height:0">&nbsp;</td></tr><tr><td style="padding:16px 18px">${logo ? `<div style="margin-bottom:12px">${logo}</div>` : ""}${header}${rule}${this.social(header || details ? 8 : 0)}</td></tr></table>`;
    } else body = `<div style="${this.base}">${text}</div>`;
    return (body ? `<div style="margin-top:18px">${body}</div>` : "") + this.disclaimer();
  }
}

function cellBlocks(g: Grid, id: string): Block[] {
  const list = g.cells?.[id];
  return Array.isArray(list) ? list.filter((x): x is Block => typeof x === "string") : [];
}

function separatorAfter(b: Builder, block: Block): string {
  return block === "name" ? str(b.nameSep) : block === "title" ? str(b.titleSep) : "";
}

/** Header items of one cell group as lines: an item joins the line before when both are inline. */
function headerLines(b: Builder, blocks: Block[]): Block[][] {
  const lines: Block[][] = [];
  let prev: Block | null = null;
  for (const h of blocks) {
    if (!str(b[h as "name"]).trim()) continue;
    const inline = (x: Block) => !!b[STYLE_OF[x]]?.inline;
    if (prev && inline(prev) && inline(h)) lines[lines.length - 1].push(h);
    else lines.push([h]);
    prev = h;
  }
  return lines;
}

function visibleDetails(b: Builder): Detail[] {
  return (b.details ?? []).filter((d) => str(d.value).trim()).slice(0, 12);
}

function visibleSocial(b: Builder): { net: string; href: string; label: string; shown: string }[] {
  const out: { net: string; href: string; label: string; shown: string }[] = [];
  for (const s of b.social ?? []) {
    const href = socialHref(s);
    const net = NETWORKS.find((n) => n.net === s.net);
    if (href && net) out.push({ net: net.net, href, label: net.label, shown: href });
    if (out.length === 10) break;
  }
  return out;
}

/** The e-mail-safe HTML of a builder signature; "" when it holds nothing. */
export function builderHtml(raw: Builder | unknown, o: GenOptions): string {
  const b = readBuilder(raw);
  const h = new Html(b, o);
  return b.grid ? h.grid() : h.flat();
}

/** The plain-text version: "-- " and a line break first, or "" when it holds nothing. */
export function builderText(raw: Builder | unknown): string {
  const b = readBuilder(raw);
  const lines: string[] = [];
  const text = (h: Block) => str(b[h as "name"]).trim();
  const placed = (bl: Block) => !b.grid || GRID_ROWS.flat().some((id) => cellBlocks(b.grid!, id).includes(bl));
  if (b.grid) {
    for (const id of GRID_ROWS.flat()) {
      let group: Block[] = [];
      const flush = () => {
        for (const ln of headerLines(b, group)) lines.push(ln.map((h, j) => (j ? sep5(separatorAfter(b, ln[j - 1])) || " " : "") + text(h)).join(""));
        group = [];
      };
      for (const bl of cellBlocks(b.grid, id)) {
        if (HEADER_BLOCKS.includes(bl)) group.push(bl);
        else flush();
      }
      flush();
    }
  } else {
    const items = HEADER_BLOCKS.map(text).filter(Boolean);
    if (b.header === "inline") {
      if (items.length) lines.push(items.join(sep5(b.headerSep) || ", "));
    } else lines.push(...items);
  }
  if (placed("details")) {
    const rows = visibleDetails(b).map((d) => {
      const v = d.kind === "web" && detailHref(d) ? webShown(d.value) : d.value.trim();
      return b.showLabels && str(d.label).trim() ? `${d.label.trim()} ${v}` : v;
    });
    if (rows.length) {
      if (b.detailLayout === "row") lines.push(rows.join(sep5(b.detailSep) || " | "));
      else lines.push(...rows);
    }
  }
  if (b.plainSocial !== false && placed("social")) for (const s of visibleSocial(b)) lines.push(`${s.label}: ${s.href}`);
  const disc = str(b.disclaimer).trim();
  if (disc && b.plainDisclaimer !== false) lines.push("", disc);
  while (lines.length && lines[0] === "") lines.shift();
  return lines.length ? `-- \n${lines.join("\n")}` : "";
}
