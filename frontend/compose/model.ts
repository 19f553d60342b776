// The compose panel's rules that need no screen: address checks, the initial
// fields of each mode, the quote, body assembly and the send body.

export interface Addr {
  name?: string | null;
  address?: string | null;
}

/** The parts of a message detail the compose panel reads. */
export interface SourceMessage {
  uid: number;
  folder?: string;
  messageId?: string;
  references?: string[];
  subject?: string;
  date?: string;
  from?: Addr | null;
  to?: Addr[];
  cc?: Addr[];
  bcc?: Addr[];
  replyTo?: Addr[];
  html?: string;
  /** The plain body; the only body of a plain-text message, whose `html` is empty. */
  text?: string;
  attachments?: Array<{ index: number; filename?: string; contentType?: string; size?: number }>;
  priority?: "high" | "low";
  readReceiptTo?: string | null;
  size?: number;
}

/** The follow-up reminders on offer: after 1, 3 or 7 days without a reply. */
export const FOLLOW_UP_DAYS = [1, 3, 7];

export type Mode = "new" | "reply" | "replyAll" | "forward" | "draft";

// --- addresses ---------------------------------------------------------------------

/** Splits typed or pasted text into addresses and appends the new ones (exact comparison). */
export function commitAddresses(text: string, list: string[]): string[] {
  const out = [...list];
  for (const piece of text.split(/[,;\n\r]+/)) {
    const m = /<([^>]*)>/.exec(piece);
    let a = (m ? m[1] : piece).trim().replace(/^mailto:/i, "");
    a = a.trim();
    if (a && !out.includes(a)) out.push(a);
  }
  return out;
}

// --- display names -------------------------------------------------------------------

/** Display names of recipients, by lower-case address. */
export type Names = Readonly<Record<string, string>>;

const nameKey = (address: string) => address.trim().toLowerCase();

/**
 * A recipient as a send body or a compose request carries it: the display name
 * in quotes with the address in angle brackets, or the bare address.
 */
export function mailbox(address: string, names: Names): string {
  const name = (names[nameKey(address)] ?? "").replace(/[\r\n]+/g, " ").trim();
  return name ? `"${name.replace(/["\\]/g, "\\$&")}" <${address}>` : address;
}

/** The address and display name of `Name <address>`, `"Name" <address>` or a bare address. */
export function parseMailbox(text: string): { address: string; name: string } {
  const m = /^\s*(.*?)\s*<([^<>]*)>\s*$/s.exec(text);
  if (!m) return { address: text.trim(), name: "" };
  let name = m[1].trim();
  if (name.length >= 2 && name.startsWith('"') && name.endsWith('"')) name = name.slice(1, -1).replace(/\\(.)/g, "$1");
  return { address: m[2].trim(), name: name.trim() };
}

/** The names of the addresses that have one; a later list's name wins. */
export function namesOf(list: Iterable<Addr | null | undefined>): Record<string, string> {
  const out: Record<string, string> = {};
  for (const a of list) {
    const address = (a?.address ?? "").trim();
    const name = (a?.name ?? "").trim();
    if (address && name) out[nameKey(address)] = name;
  }
  return out;
}

/** The names written in typed or pasted text (`Name <address>` pieces). */
export function namesIn(text: string): Record<string, string> {
  return namesOf(text.split(/[,;\n\r]+/).map(parseMailbox));
}

export interface AddressProblem {
  kind: "at" | "chars" | "trailingDot" | "dots" | "localDots" | "noTld" | "domainChars" | "tld" | "typo" | "turkish";
  severity: "bad" | "warn";
  /** The Turkish text (the caller translates). */
  text: string;
  vars?: Record<string, string>;
  fix?: string;
}

// Common misspellings of large public mail domains and the domain meant.
const DOMAIN_TYPOS: Record<string, string> = {
  "gmial.com": "gmail.com",
  "gmai.com": "gmail.com",
  "gamil.com": "gmail.com",
  "gmaill.com": "gmail.com",
  "gnail.com": "gmail.com",
  "gmail.co": "gmail.com",
  "gmal.com": "gmail.com",
  "gmil.com": "gmail.com",
  "hotmial.com": "hotmail.com",
  "hotmal.com": "hotmail.com",
  "hotmai.com": "hotmail.com",
  "hotmil.com": "hotmail.com",
  "hotmail.co": "hotmail.com",
  "homail.com": "hotmail.com",
  "yaho.com": "yahoo.com",
  "yahooo.com": "yahoo.com",
  "yahho.com": "yahoo.com",
  "yahoo.co": "yahoo.com",
  "outlok.com": "outlook.com",
  "outloo.com": "outlook.com",
  "outlook.co": "outlook.com",
  "otlook.com": "outlook.com",
  "iclod.com": "icloud.com",
  "icloud.co": "icloud.com",
  "yandex.co": "yandex.com",
  "yandx.com": "yandex.com",
};

const TR_LOCAL: Record<string, string> = { ç: "c", Ç: "C", ğ: "g", Ğ: "G", ı: "i", İ: "I", ö: "o", Ö: "O", ş: "s", Ş: "S", ü: "u", Ü: "U" };

/** The first problem of an address, or null when it is fine. */
export function checkAddress(address: string): AddressProblem | null {
  const a = address.trim();
  const at = a.split("@");
  if (at.length !== 2 || !at[0] || !at[1]) return { kind: "at", severity: "bad", text: "Adreste tek bir @ ve iki yanında metin olmalı" };
  if (/[\s,;<>"()[\]\\]/.test(a)) return { kind: "chars", severity: "bad", text: "Adreste boşluk ya da geçersiz karakter var" };
  const [local, domainRaw] = at;
  const domain = domainRaw.toLowerCase();
  if (domain.endsWith(".")) {
    return { kind: "trailingDot", severity: "bad", text: "Adresin sonunda nokta var", fix: `${local}@${domainRaw.replace(/\.+$/, "")}` };
  }
  if (domain.startsWith(".") || domain.includes("..")) {
    return {
      kind: "dots",
      severity: "bad",
      text: "Alan adında ardışık ya da baştaki nokta var",
      fix: `${local}@${domainRaw.replace(/^\.+/, "").replace(/\.{2,}/g, ".")}`,
    };
  }
  if (local.startsWith(".") || local.endsWith(".") || local.includes(".."))
    return { kind: "localDots", severity: "bad", text: "@ işaretinden önceki kısımda noktalar hatalı" };
  const labels = domain.split(".");
  if (labels.length < 2) return { kind: "noTld", severity: "bad", text: "Alan adının uzantısı yok (ör. .com, .com.tr)" };
  if (!labels.every((l) => /^[\p{L}\p{N}\p{M}]([\p{L}\p{N}\p{M}-]*[\p{L}\p{N}\p{M}])?$/u.test(l)))
    return { kind: "domainChars", severity: "bad", text: "Alan adında geçersiz karakter var" };
  const tld = labels[labels.length - 1];
  if (!/^[\p{L}\p{M}]{2,}$/u.test(tld) && !/^xn--[a-z0-9-]+$/.test(tld))
    return { kind: "tld", severity: "bad", text: "Alan adının uzantısı geçersiz" };
  const typo = (fixed: string): AddressProblem => ({
    kind: "typo",
    severity: "warn",
    text: '"{bad}" yerine "{good}" olabilir mi?',
    vars: { bad: domain, good: fixed },
    fix: `${local}@${fixed}`,
  });
  if (DOMAIN_TYPOS[domain]) return typo(DOMAIN_TYPOS[domain]);
  const ending = /\.(con|cmo|ocm|vom|xom)(\.tr)?$/.exec(domain);
  if (ending) return typo(domain.slice(0, ending.index) + ".com" + (ending[2] ?? ""));
  if (domain.endsWith(".comtr")) return typo(domain.slice(0, -".comtr".length) + ".com.tr");
  if (/[çğıöşüÇĞİÖŞÜ]/.test(local)) {
    return {
      kind: "turkish",
      severity: "warn",
      text: "Adreste Türkçe karakter var (ç, ğ, ı, ö, ş, ü); çoğu posta sunucusu böyle bir adresi kabul etmez",
      fix: `${local.replace(/[çğıöşüÇĞİÖŞÜ]/g, (c) => TR_LOCAL[c] ?? c)}@${domainRaw}`,
    };
  }
  return null;
}

/** Replaces every fixable address by its fix in all three lists; each address ends up once. */
export function applyFixes(fields: { to: string[]; cc: string[]; bcc: string[] }): { to: string[]; cc: string[]; bcc: string[] } {
  const seen = new Set<string>();
  const fix = (list: string[]) => {
    const out: string[] = [];
    for (const a of list) {
      const p = checkAddress(a);
      const v = p?.fix ?? a;
      const key = v.toLowerCase();
      if (seen.has(key)) continue;
      seen.add(key);
      out.push(v);
    }
    return out;
  };
  return { to: fix(fields.to), cc: fix(fields.cc), bcc: fix(fields.bcc) };
}

// --- initial fields ------------------------------------------------------------------

// Prefixes are compared in any case, Turkish ("YANIT", "İLET") and plain ("ILT") alike.
function hasPrefix(subject: string, re: RegExp): boolean {
  return re.test(subject.toLocaleLowerCase("tr")) || re.test(subject.toLowerCase());
}

export function replySubject(subject: string): string {
  return hasPrefix(subject, /^\s*(re|ynt|yanıt)\s*:/u) ? subject : `Re: ${subject}`;
}

export function forwardSubject(subject: string): string {
  return hasPrefix(subject, /^\s*(fw|fwd|ilt|ilet)\s*:/u) ? subject : `Fwd: ${subject}`;
}

const addrOf = (a: Addr | null | undefined) => (a?.address ?? "").trim();

/** Recipients of a reply or reply to all; the own address is in neither field. */
export function replyRecipients(src: SourceMessage, own: string, all: boolean): { to: string[]; cc: string[] } {
  const me = own.toLowerCase();
  const base = (src.replyTo?.length ? src.replyTo : src.from ? [src.from] : []).map(addrOf).filter(Boolean);
  const to: string[] = [];
  const push = (list: string[], a: string) => {
    if (a && !list.some((x) => x.toLowerCase() === a.toLowerCase())) list.push(a);
  };
  for (const a of base) push(to, a);
  if (!all) return { to, cc: [] };
  for (const a of (src.to ?? []).map(addrOf)) if (a.toLowerCase() !== me) push(to, a);
  const cc: string[] = [];
  for (const a of (src.cc ?? []).map(addrOf))
    if (a.toLowerCase() !== me && !to.some((x) => x.toLowerCase() === a.toLowerCase())) push(cc, a);
  return { to, cc };
}

/** The body of a new message from plain text: one div per line. */
export function textToHtml(text: string): string {
  if (!text) return "";
  return text
    .split(/\r?\n/)
    .map((l) => (l === "" ? "<div><br></div>" : `<div>${escapeHtml(l)}</div>`))
    .join("");
}

/** A plain-text body as HTML that keeps its lines and spacing (the form the quote writes out). */
export function plainBodyHtml(text: string): string {
  return text ? `<div style="white-space:pre-wrap;word-break:break-word">${escapeHtml(text)}</div>` : "";
}

/** The body of a source message: its HTML, or its plain text when it has no HTML part. */
export function sourceHtml(src: SourceMessage): string {
  return src.html || plainBodyHtml(src.text ?? "");
}

export function escapeHtml(s: string): string {
  return s.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;").replace(/'/g, "&#39;");
}

function person(a: Addr | null | undefined): string {
  const addr = addrOf(a);
  const name = (a?.name ?? "").trim();
  return name ? `${name} <${addr}>` : addr;
}

// Inside pre-wrapped blocks line breaks, tabs and runs of spaces would be lost once the
// quote is rendered without that style; they are written out.
function keepPreWrap(html: string): string {
  const open = '<div style="white-space:pre-wrap;word-break:break-word">';
  let out = "";
  let rest = html;
  for (;;) {
    const at = rest.indexOf(open);
    if (at < 0) return out + rest;
    const end = rest.indexOf("</div>", at + open.length);
    const stop = end < 0 ? rest.length : end;
    out += rest.slice(0, at + open.length);
    const inner = rest.slice(at + open.length, stop);
    out += inner.replace(/([^<]*)(<[^>]*>)?/g, (_m, text: string, tag: string | undefined) => {
      const t = text
        .replace(/\r?\n/g, "<br>")
        .replace(/\t/g, "&nbsp;&nbsp;&nbsp; ")
        .replace(/ {2,}/g, (run) => "&nbsp;".repeat(run.length - 1) + " ");
      return t + (tag ?? "");
    });
    rest = rest.slice(stop);
  }
}

/** The quote under a reply or forward. `when` formats the source date (date, comma, time). */
export function buildQuote(kind: "reply" | "forward", src: SourceMessage, when: (iso: string) => string): string {
  const date = src.date ? when(src.date) : "";
  const head =
    kind === "forward"
      ? `---------- İletilen mesaj ----------<br>Kimden: ${escapeHtml(person(src.from))}<br>Tarih: ${escapeHtml(date)}<br>Konu: ${escapeHtml(
          src.subject ?? "",
        )}<br>Kime: ${escapeHtml((src.to ?? []).map(person).join(", "))}`
      : `${escapeHtml(date)}, ${escapeHtml(person(src.from))} yazdı:`;
  return (
    `<br><div style="font-family:Arial,Helvetica,sans-serif;font-size:13px;color:#475569">${head}</div><br>` +
    `<blockquote style="margin:0 0 0 8px;border-left:2px solid #CBD5E1;padding-left:12px">${keepPreWrap(sourceHtml(src))}</blockquote>`
  );
}

export interface Initial {
  to: string[];
  cc: string[];
  bcc: string[];
  /** Display names of the recipients (from the request and the source message). */
  names: Record<string, string>;
  subject: string;
  html: string;
  quote: string;
  quoteKind: "reply" | "forward" | null;
  focus: "body" | "to";
}

export interface InitRequest {
  mode: Mode;
  to?: string[];
  cc?: string[];
  bcc?: string[];
  subject?: string;
  bodyText?: string;
  source?: SourceMessage | null;
  restored?: boolean;
}

export function initialFields(req: InitRequest, own: string, when: (iso: string) => string): Initial {
  const src = req.source ?? null;
  const given = [req.to, req.cc, req.bcc].map((l) => l?.map(parseMailbox));
  const names = {
    ...namesOf(src ? [src.from, ...(src.replyTo ?? []), ...(src.to ?? []), ...(src.cc ?? []), ...(src.bcc ?? [])] : []),
    ...namesOf(given.flatMap((l) => l ?? [])),
  };
  const fields = initialAddresses(
    { ...req, to: given[0]?.map((r) => r.address), cc: given[1]?.map((r) => r.address), bcc: given[2]?.map((r) => r.address) },
    own,
    when,
  );
  return { ...fields, names };
}

function initialAddresses(req: InitRequest, own: string, when: (iso: string) => string): Omit<Initial, "names"> {
  const src = req.source ?? null;
  const bcc = req.bcc ?? [];
  const focusFor = (to: string[]) => (req.restored || to.length ? "body" : "to");
  if (req.mode === "draft" && src) {
    const to = req.to ?? (src.to ?? []).map(addrOf).filter(Boolean);
    return {
      to,
      cc: req.cc ?? (src.cc ?? []).map(addrOf).filter(Boolean),
      bcc,
      subject: req.subject ?? src.subject ?? "",
      html: sourceHtml(src),
      quote: "",
      quoteKind: null,
      focus: req.restored ? "body" : "to",
    };
  }
  if (req.mode === "forward" && src) {
    return {
      to: req.to ?? [],
      cc: req.cc ?? [],
      bcc,
      subject: forwardSubject(src.subject ?? ""),
      html: "",
      quote: buildQuote("forward", src, when),
      quoteKind: "forward",
      focus: req.restored ? "body" : "to",
    };
  }
  if ((req.mode === "reply" || req.mode === "replyAll") && src) {
    const r = replyRecipients(src, own, req.mode === "replyAll");
    const to = req.to ?? r.to;
    return {
      to,
      cc: req.cc ?? r.cc,
      bcc,
      subject: replySubject(src.subject ?? ""),
      html: "",
      quote: buildQuote("reply", src, when),
      quoteKind: "reply",
      focus: req.restored || req.mode === "reply" ? "body" : "to",
    };
  }
  const to = req.to ?? [];
  return { to, cc: req.cc ?? [], bcc, subject: req.subject ?? "", html: textToHtml(req.bodyText ?? ""), quote: "", quoteKind: null, focus: focusFor(to) };
}

/** Threading fields of a reply: In-Reply-To and the last 20 references. */
export function threading(src: SourceMessage | null | undefined): { inReplyTo?: string; references?: string[] } {
  if (!src?.messageId) return {};
  const refs = [...(src.references ?? []).filter((r) => r !== src.messageId), src.messageId].slice(-20);
  return { inReplyTo: src.messageId, references: refs };
}

/** The file name of a message attached whole. */
export function originalName(subject: string): string {
  const s = subject
    .replace(/[\\/:*?"<>|\u0000-\u001f\u007f]+/g, " ")
    .replace(/\s+/g, " ")
    .trim()
    .slice(0, 80)
    .trim();
  return `${s || "posta"}.eml`;
}

// --- body assembly ---------------------------------------------------------------------

const FONTS: Record<string, string> = {
  arial: "Arial,Helvetica,sans-serif",
  calibri: "Calibri,Carlito,Arial,sans-serif",
  verdana: "Verdana,Geneva,sans-serif",
  tahoma: "Tahoma,Geneva,sans-serif",
  georgia: "Georgia,'Times New Roman',serif",
  times: "'Times New Roman',Times,serif",
  courier: "'Courier New',Courier,monospace",
};
const SIZES = [12, 13, 14, 15, 16, 18];

export function composeStyle(font: string, size: number): string {
  return `font-family:${FONTS[font] ?? FONTS.arial};font-size:${SIZES.includes(size) ? size : 14}px;line-height:1.5;color:#1F2937`;
}

export interface Signature {
  html: string;
  text: string;
}

export interface Assembly {
  editorHtml: string;
  editorText: string;
  style: string;
  signature: Signature | null;
  quote: string;
  quoteText: string;
  sigAboveQuote: boolean;
}

/** The HTML and text that leave: body, signature and quote in the chosen order. */
export function assembleBody(a: Assembly): { html: string; text: string } {
  const body = `<div style="${a.style}">${a.editorHtml}</div>`;
  const sig = a.signature;
  const quoteText = a.quoteText.trim();
  let html: string;
  let textParts: string[];
  if (!a.sigAboveQuote && a.quote) {
    html = body + a.quote + (sig ? `<br>${sig.html}` : "");
    textParts = [a.editorText, quoteText, sig?.text ?? ""];
  } else {
    html = body + (sig ? `<br>${sig.html}` : "") + a.quote;
    textParts = [a.editorText, sig?.text ?? "", quoteText];
  }
  return { html, text: textParts.filter((p) => p !== "").join("\n\n") };
}

// --- drafts ----------------------------------------------------------------------------

export interface DraftShape {
  to: string[];
  cc: string[];
  bcc: string[];
  subject: string;
  html: string;
  text: string;
  attachments: number;
  fwdKeep: number[];
  original: boolean;
}

/** A panel with only Cc or Bcc recipients and nothing else counts as empty. */
export function isEmpty(d: DraftShape): boolean {
  return !d.subject.trim() && !d.text.trim() && d.attachments === 0 && d.to.length === 0;
}

export function snapshotKey(d: DraftShape): string {
  return JSON.stringify([d.to, d.cc, d.bcc, d.subject, d.html, d.attachments, d.fwdKeep, d.original]);
}

/**
 * Whether closing needs no question: the panel is empty, or nothing changed
 * since it opened (`opened`: its key then, null when it is not known, as for a
 * panel brought back with earlier work in it).
 */
export function closesWithoutAsking(d: DraftShape, opened: string | null): boolean {
  return isEmpty(d) || (opened !== null && snapshotKey(d) === opened);
}

/** Whole words in the text that mention an attachment. */
export function mentionsAttachment(text: string): boolean {
  const t = text.toLocaleLowerCase("tr");
  return /(^|[^\p{L}\p{N}])(ekte|ekteki|ekli|ek olarak|attached|attachment)(?![\p{L}\p{N}])/u.test(t);
}
