// The structured signature (version 2): its fields, defaults and the ready-made
// designs that fill its grid. signatureRender.ts turns one into HTML and text.

export type Size = "s" | "m" | "l" | "xl";
export type Align = "left" | "center" | "right";

export interface TextStyle {
  bold?: boolean;
  italic?: boolean;
  underline?: boolean;
  size?: Size;
  color?: string;
  inline?: boolean;
  align?: Align;
}

export interface Detail {
  kind: string;
  label: string;
  value: string;
}

export interface Social {
  net: string;
  url: string;
}

export interface Border {
  w: number;
  style: "none" | "solid" | "dashed" | "dotted";
  color: string;
}

export interface CellStyle {
  pt?: number;
  pr?: number;
  pb?: number;
  pl?: number;
  bt?: Border;
  br?: Border;
  bb?: Border;
  bl?: Border;
  valign?: "top" | "middle" | "bottom";
  bg?: string;
}

export type Block = "name" | "title" | "company" | "details" | "social" | "logo";

export interface Grid {
  cells: Record<string, Block[]>;
  style: Record<string, CellStyle>;
}

export interface Builder {
  v: 2;
  layout: "logo-left" | "logo-right" | "logo-top" | "card" | "text-only";
  name: string;
  title: string;
  company: string;
  header: "lines" | "inline";
  headerSep: string;
  nameStyle: TextStyle;
  titleStyle: TextStyle;
  companyStyle: TextStyle;
  nameSep: string;
  titleSep: string;
  details: Detail[];
  detailLayout: "column" | "row";
  detailSep: string;
  showLabels: boolean;
  labelColor: string;
  labelBold: boolean;
  labelItalic: boolean;
  labelUnderline: boolean;
  valueStyle: { bold?: boolean; italic?: boolean; underline?: boolean } | null;
  social: Social[];
  iconStyle: string;
  iconSize: number;
  socialPos: "text" | "logo";
  socialLayout: "row" | "column";
  socialAlign: Align;
  plainSocial: boolean;
  plainDisclaimer: boolean;
  logoUrl: string;
  logoWidth: number;
  logoAlt: string;
  logoLink: string;
  font: string;
  fontSize: "s" | "m" | "l";
  textColor: string;
  linkColor: string;
  accent: string;
  divider: boolean;
  disclaimer: string;
  disclaimerColor: string;
  disclaimerSize: "xs" | "s" | "m";
  grid: Grid | null;
  template: string | null;
}

export const FONTS: Record<string, string> = {
  arial: "Arial,Helvetica,sans-serif",
  verdana: "Verdana,Geneva,sans-serif",
  tahoma: "Tahoma,Verdana,sans-serif",
  trebuchet: "'Trebuchet MS',Arial,sans-serif",
  georgia: "Georgia,'Times New Roman',serif",
  times: "'Times New Roman',Times,serif",
  courier: "'Courier New',Courier,monospace",
};

export const DETAIL_KINDS: { kind: string; label: string; defaultLabel: string }[] = [
  { kind: "phone", label: "Telefon", defaultLabel: "Tel" },
  { kind: "mobile", label: "Cep telefonu", defaultLabel: "Cep" },
  { kind: "email", label: "E-posta", defaultLabel: "E-posta" },
  { kind: "web", label: "Web sitesi", defaultLabel: "Web" },
  { kind: "address", label: "Adres", defaultLabel: "Adres" },
  { kind: "whatsapp", label: "WhatsApp", defaultLabel: "WhatsApp" },
  { kind: "fax", label: "Faks", defaultLabel: "Faks" },
  { kind: "text", label: "Serbest metin", defaultLabel: "" },
];

export const ICON_STYLES: { key: string; label: string }[] = [
  { key: "round", label: "Renkli yuvarlak" },
  { key: "square", label: "Renkli kare" },
  { key: "outline", label: "Çizgi" },
  { key: "round-dark", label: "Koyu yuvarlak" },
  { key: "square-dark", label: "Koyu kare" },
  { key: "plain", label: "Yalın renkli" },
  { key: "plain-dark", label: "Yalın koyu" },
];

/** Social networks: label and the public profile address a handle is appended to. */
export const NETWORKS: { net: string; label: string; base: string }[] = [
  { net: "linkedin", label: "LinkedIn", base: "https://www.linkedin.com/in/" },
  { net: "instagram", label: "Instagram", base: "https://www.instagram.com/" },
  { net: "facebook", label: "Facebook", base: "https://www.facebook.com/" },
  { net: "x", label: "X", base: "https://x.com/" },
  { net: "youtube", label: "YouTube", base: "https://www.youtube.com/@" },
  { net: "whatsapp", label: "WhatsApp", base: "https://wa.me/" },
  { net: "tiktok", label: "TikTok", base: "https://www.tiktok.com/@" },
  { net: "telegram", label: "Telegram", base: "https://t.me/" },
  { net: "github", label: "GitHub", base: "https://github.com/" },
  { net: "pinterest", label: "Pinterest", base: "https://www.pinterest.com/" },
  { net: "threads", label: "Threads", base: "https://www.threads.net/@" },
  { net: "behance", label: "Behance", base: "https://www.behance.net/" },
  { net: "dribbble", label: "Dribbble", base: "https://dribbble.com/" },
  { net: "medium", label: "Medium", base: "https://medium.com/@" },
];

export const GRID_ROWS: string[][] = [["11"], ["21"], ["31", "32", "33"], ["41", "42", "43"], ["51", "52", "53"], ["61"], ["71"]];
export const HEADER_BLOCKS: Block[] = ["name", "title", "company"];

/** A new builder signature: the defaults with the sender's name and address. */
export function newBuilder(name = "", email = ""): Builder {
  return {
    v: 2,
    layout: "logo-left",
    name,
    title: "",
    company: "",
    header: "lines",
    headerSep: ", ",
    nameStyle: { bold: true, size: "l", color: "#0F172A" },
    titleStyle: { bold: true, size: "m", color: "#007BDC" },
    companyStyle: { bold: false, size: "m", color: "#334155" },
    nameSep: "",
    titleSep: ", ",
    details: email ? [{ kind: "email", label: "E-posta", value: email }] : [],
    detailLayout: "column",
    detailSep: " | ",
    showLabels: true,
    labelColor: "#007BDC",
    labelBold: true,
    labelItalic: false,
    labelUnderline: false,
    valueStyle: null,
    social: [],
    iconStyle: "round",
    iconSize: 20,
    socialPos: "text",
    socialLayout: "row",
    socialAlign: "left",
    plainSocial: true,
    plainDisclaimer: true,
    logoUrl: "",
    logoWidth: 120,
    logoAlt: "",
    logoLink: "",
    font: "arial",
    fontSize: "m",
    textColor: "#334155",
    linkColor: "#007BDC",
    accent: "#007BDC",
    divider: true,
    disclaimer: "",
    disclaimerColor: "#94A3B8",
    disclaimerSize: "xs",
    grid: null,
    template: null,
  };
}

/** A stored builder record laid over the defaults, so that every field can be read. */
export function readBuilder(raw: unknown): Builder {
  const base = newBuilder();
  if (!raw || typeof raw !== "object") return base;
  const r = raw as Partial<Builder>;
  const b = { ...base, ...r, v: 2 } as Builder;
  b.nameStyle = { ...base.nameStyle, ...(r.nameStyle ?? {}) };
  b.titleStyle = { ...base.titleStyle, ...(r.titleStyle ?? {}) };
  b.companyStyle = { ...base.companyStyle, ...(r.companyStyle ?? {}) };
  b.details = Array.isArray(r.details) ? r.details.filter((d) => d && typeof d === "object") : base.details;
  b.social = Array.isArray(r.social) ? r.social.filter((s) => s && typeof s === "object") : [];
  const g = r.grid;
  b.grid = g && typeof g === "object" && g.cells && typeof g.cells === "object" ? { cells: g.cells, style: g.style && typeof g.style === "object" ? g.style : {} } : null;
  return b;
}

// --- ready-made designs ----------------------------------------------------------------

const line = (w: number, style: Border["style"] = "solid"): Border => ({ w, style, color: "accent" });

interface Design {
  key: string;
  label: string;
  inline: Block[];
  own: Partial<Builder>;
  cells: Record<string, Block[]>;
  style: Record<string, CellStyle>;
}

export const DESIGNS: Design[] = [
  { key: "t1", label: "Klasik", inline: ["title", "company"], own: { titleSep: ", " }, cells: { "21": HEADER_BLOCKS, "31": ["logo"], "32": ["details"], "61": ["social"] }, style: { "21": { bb: line(2), pb: 10 }, "31": { pr: 10 } } },
  {
    key: "t2",
    label: "Simgeler üstte",
    inline: ["title", "company"],
    own: { titleSep: ", ", socialAlign: "right", iconStyle: "square" },
    cells: { "31": HEADER_BLOCKS, "32": ["social"], "41": ["details"], "42": ["logo"] },
    style: { "31": { bb: line(2), pr: 15 }, "32": { bb: line(2) }, "41": { pr: 15 } },
  },
  {
    key: "t3",
    label: "Dikey çizgi",
    inline: ["title", "company"],
    own: { nameSep: ", ", titleSep: ", ", iconStyle: "square" },
    cells: { "31": ["logo"], "32": [...HEADER_BLOCKS, "details", "social"] },
    style: { "31": { br: line(2), pr: 10 }, "32": { pl: 10 } },
  },
  {
    key: "t4",
    label: "Tek satır başlık",
    inline: ["name", "title", "company"],
    own: { nameSep: ", ", titleSep: ", ", socialAlign: "right" },
    cells: { "21": HEADER_BLOCKS, "31": ["details"], "32": ["logo", "social"] },
    style: { "21": { bb: line(1), pb: 5 }, "31": { pr: 10 }, "32": { pl: 10 } },
  },
  {
    key: "t5",
    label: "Kesikli ayırıcı",
    inline: ["title", "company"],
    own: { titleSep: ", ", socialLayout: "column" },
    cells: { "31": ["logo"], "32": ["social"], "33": [...HEADER_BLOCKS, "details"] },
    style: { "31": { pr: 10 }, "32": { pr: 10 }, "33": { pl: 10, pt: 5, bl: line(1, "dashed") } },
  },
  {
    key: "t6",
    label: "Üç sütun",
    inline: [],
    own: { socialAlign: "right", iconStyle: "plain-dark", iconSize: 16 },
    cells: { "51": HEADER_BLOCKS, "52": ["logo"], "53": ["details"], "61": ["social"] },
    style: { "52": { pr: 10, pl: 10 }, "61": { bt: line(1) } },
  },
  {
    key: "t7",
    label: "Çift çizgi",
    inline: ["name", "title", "company"],
    own: { nameSep: ", ", titleSep: ", " },
    cells: { "21": HEADER_BLOCKS, "31": ["details"], "32": ["logo"], "61": ["social"] },
    style: { "21": { pb: 5, bb: line(1) }, "31": { pr: 15 }, "32": { valign: "middle" }, "61": { bt: line(1) } },
  },
  {
    key: "t8",
    label: "Sade yan yana",
    inline: ["name", "title", "company"],
    own: { nameSep: ", ", titleSep: ", ", detailLayout: "row", showLabels: false, iconStyle: "round-dark", iconSize: 16 },
    cells: { "31": ["logo"], "32": [...HEADER_BLOCKS, "details", "social"] },
    style: { "31": { pr: 20 } },
  },
  {
    key: "t9",
    label: "Kompakt",
    inline: ["name", "title", "company"],
    own: { nameSep: ", ", titleSep: ", ", iconSize: 16 },
    cells: { "21": HEADER_BLOCKS, "31": ["logo"], "32": ["details", "social"] },
    style: { "21": { pb: 5, bb: line(1) }, "31": { pr: 20 } },
  },
  {
    key: "t10",
    label: "Alt alta",
    inline: [],
    own: { iconStyle: "outline" },
    cells: { "31": HEADER_BLOCKS, "41": ["logo", "details"], "51": ["social"] },
    style: { "31": { pb: 10 }, "41": { pb: 10, bb: line(1) } },
  },
];

export const DESIGN_KEYS = [...DESIGNS.map((d) => d.key), "kart"];
export const designLabel = (key: string) => (key === "kart" ? "Kartvizit" : (DESIGNS.find((d) => d.key === key)?.label ?? key));

/** The builder field that holds the text style of a header block. */
export const STYLE_OF: Record<string, "nameStyle" | "titleStyle" | "companyStyle"> = { name: "nameStyle", title: "titleStyle", company: "companyStyle" };

/** Applies a ready-made design: texts, colours and font stay. */
export function applyDesign(b: Builder, key: string): Builder {
  if (key === "kart") return { ...b, grid: null, layout: "card", divider: false, header: "lines", template: "kart" };
  const d = DESIGNS.find((x) => x.key === key);
  if (!d) return b;
  const next: Builder = {
    ...b,
    detailLayout: "column",
    detailSep: " | ",
    showLabels: true,
    nameSep: "",
    titleSep: ", ",
    socialLayout: "row",
    socialAlign: "left",
    iconStyle: "round",
    iconSize: 20,
    ...d.own,
    grid: { cells: JSON.parse(JSON.stringify(d.cells)), style: JSON.parse(JSON.stringify(d.style)) },
    template: key,
  };
  for (const h of HEADER_BLOCKS) next[STYLE_OF[h]] = { ...next[STYLE_OF[h]], inline: d.inline.includes(h), align: "left" };
  return next;
}
