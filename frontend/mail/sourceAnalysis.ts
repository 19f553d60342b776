// Reading a message's source for the source dialog: its headers, the decoded
// summary, the SPF, DKIM and DMARC results, the delivery path from the
// Received headers and the spam score with its rules.

export interface Header {
  name: string;
  value: string;
}

export interface AuthResult {
  result: string;
  detail: string;
  source: "header" | "received-spf" | "rules" | "signature" | "";
}

export interface Hop {
  from: string;
  by: string;
  with: string;
  internal: boolean;
  encrypted: boolean;
  time: number | null;
  /** Seconds since the previous hop; null when either time is unknown. */
  delay: number | null;
}

export interface SpamRule {
  name: string;
  score: number;
  description: string;
}

export interface SourceAnalysis {
  headers: Header[];
  summary: Array<[string, string]>;
  spf: AuthResult | null;
  dkim: AuthResult | null;
  dmarc: AuthResult | null;
  hops: Hop[];
  /** Seconds between the first and last known hop times, or null. */
  totalDelay: number | null;
  spamScore: number | null;
  rules: SpamRule[];
}

export function headerBlock(source: string): Header[] {
  const m = /\r?\n\r?\n/.exec(source);
  const block = m ? source.slice(0, m.index) : source;
  const out: Header[] = [];
  for (const line of block.split(/\r?\n/)) {
    if (/^[ \t]/.test(line) && out.length) out[out.length - 1].value += " " + line.trim();
    else {
      const c = line.indexOf(":");
      if (c > 0) out.push({ name: line.slice(0, c).trim(), value: line.slice(c + 1).trim() });
    }
  }
  return out;
}

function decodeBytes(bytes: Uint8Array, charset: string): string {
  try {
    return new TextDecoder(charset || "utf-8", { fatal: true }).decode(bytes);
  } catch {
    try {
      return new TextDecoder("utf-8", { fatal: true }).decode(bytes);
    } catch {
      return Array.from(bytes, (b) => String.fromCharCode(b)).join("");
    }
  }
}

/** Decodes RFC 2047 encoded words; adjacent words are joined without the space between them. */
export function decodeWords(value: string): string {
  return value
    .replace(/(=\?[^?]+\?[BbQq]\?[^?]*\?=)\s+(?==\?[^?]+\?[BbQq]\?[^?]*\?=)/g, "$1")
    .replace(/=\?([^?]+)\?([BbQq])\?([^?]*)\?=/g, (_all, cs: string, enc: string, text: string) => {
      let bytes: number[];
      if (enc.toUpperCase() === "B") {
        try {
          bytes = Array.from(atob(text), (c) => c.charCodeAt(0));
        } catch {
          return text;
        }
      } else {
        bytes = [];
        const s = text.replace(/_/g, " ");
        for (let i = 0; i < s.length; i++) {
          if (s[i] === "=" && /^[0-9A-Fa-f]{2}$/.test(s.slice(i + 1, i + 3))) {
            bytes.push(parseInt(s.slice(i + 1, i + 3), 16));
            i += 2;
          } else bytes.push(s.charCodeAt(i) & 0xff);
        }
      }
      return decodeBytes(new Uint8Array(bytes), cs.split("*")[0].toLowerCase());
    });
}

const MONTHS = ["jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"];
const ZONES: Record<string, number> = { EST: -300, EDT: -240, CST: -360, CDT: -300, MST: -420, MDT: -360, PST: -480, PDT: -420 };

/** The time of a Received header's date text, or null. */
export function parseHopTime(text: string): number | null {
  const m = /(\d{1,2})\s+([A-Za-z]{3})[a-z]*\.?\s+(\d{2,4})\s+(\d{1,2}):(\d{2})(?::(\d{2}))?(?:\s*([+-]\d{4}|[A-Z]{3}))?/.exec(text);
  if (!m) return null;
  const month = MONTHS.indexOf(m[2].toLowerCase());
  if (month < 0) return null;
  let year = Number(m[3]);
  if (m[3].length === 2) year += year < 50 ? 2000 : 1900;
  let offset = 0;
  if (m[7] && /^[+-]\d{4}$/.test(m[7])) offset = (m[7][0] === "-" ? -1 : 1) * (Number(m[7].slice(1, 3)) * 60 + Number(m[7].slice(3)));
  else if (m[7] && m[7] in ZONES) offset = ZONES[m[7]];
  const ms = Date.UTC(year, month, Number(m[1]), Number(m[4]), Number(m[5]), Number(m[6] ?? 0)) - offset * 60000;
  return Number.isFinite(ms) ? ms : null;
}

const HOP_WORDS = /\b(from|by|with|via|id|for)\s+/gi;

export function parseHop(value: string): Omit<Hop, "delay"> {
  const semi = value.lastIndexOf(";");
  const head = semi >= 0 ? value.slice(0, semi) : value;
  const parts: Record<string, string> = {};
  const marks: Array<{ word: string; at: number; end: number }> = [];
  HOP_WORDS.lastIndex = 0;
  for (let m = HOP_WORDS.exec(head); m; m = HOP_WORDS.exec(head)) marks.push({ word: m[1].toLowerCase(), at: m.index, end: m.index + m[0].length });
  marks.forEach((k, i) => {
    if (parts[k.word] === undefined) parts[k.word] = head.slice(k.end, i + 1 < marks.length ? marks[i + 1].at : head.length).trim();
  });
  const from = parts.from ?? "";
  const by = parts.by ?? "";
  const withText = parts.with ?? "";
  const first = (s: string) => s.split(/\s+/)[0]?.toLowerCase() ?? "";
  const internal = /127\.0\.0\.1|::1|localhost/i.test(from) || /^LMTP/i.test(withText) || (!!from && first(from) === first(by));
  const encrypted = /ESMTPS|ESMTPSA|UTF8SMTPS|LMTPS/i.test(withText) || /TLS/i.test(value);
  return { from, by, with: withText, internal, encrypted, time: semi >= 0 ? parseHopTime(value.slice(semi + 1)) : null };
}

/** "+7 dk"-style delay text: seconds under a minute, minutes under an hour, else hours and minutes. */
export function delayParts(seconds: number): { n: number; unit: "sn" | "dk" } | { h: number; m: number } {
  if (seconds < 60) return { n: Math.round(seconds), unit: "sn" };
  if (seconds < 3600) return { n: Math.round(seconds / 60), unit: "dk" };
  return { h: Math.floor(seconds / 3600), m: Math.round((seconds % 3600) / 60) };
}

/** The host of a hop's from/by text, without anything from the first parenthesis on. */
export const hopHost = (s: string) => s.split("(")[0].trim();

function authFromHeader(results: string, method: string, detailKey: string): AuthResult | null {
  const m = new RegExp(`\\b${method}=([A-Za-z]+)([^;]*)`, "i").exec(results);
  if (!m) return null;
  const d = new RegExp(`${detailKey.replace(".", "\\.")}=([^\\s;]+)`, "i").exec(m[2]);
  return { result: m[1].toLowerCase(), detail: d ? d[1] : "", source: "header" };
}

const RULE = /(?:^|[\s,(])(?:\*\s*)?(-?\d+(?:\.\d+)?)\s+([A-Z][A-Z0-9_]{2,})\s+([^\n*]*)/g;
const RULE_NAME_FIRST = /([A-Z][A-Z0-9_]{2,})\s*[=(:]?\s*(-?\d+(?:\.\d+)?)\)?\s*([^,\n]*)/g;

function readRules(text: string): SpamRule[] {
  const out: SpamRule[] = [];
  RULE.lastIndex = 0;
  for (let m = RULE.exec(text); m; m = RULE.exec(text)) out.push({ name: m[2], score: Number(m[1]), description: m[3].trim() });
  if (out.length) return out;
  RULE_NAME_FIRST.lastIndex = 0;
  for (let m = RULE_NAME_FIRST.exec(text); m; m = RULE_NAME_FIRST.exec(text)) out.push({ name: m[1], score: Number(m[2]), description: m[3].trim() });
  return out;
}

export function analyseSource(source: string): SourceAnalysis {
  const headers = headerBlock(source);
  const all = (name: string) => headers.filter((h) => h.name.toLowerCase() === name.toLowerCase()).map((h) => h.value);
  const one = (name: string) => all(name)[0] ?? "";

  // Spam rules and score.
  const ruleText = one("X-SPAM-LEVEL") && /[A-Z]{3}/.test(one("X-SPAM-LEVEL")) ? one("X-SPAM-LEVEL") : one("X-Spam-Report");
  const rules = ruleText ? readRules(ruleText) : [];
  let spamScore: number | null = null;
  if (rules.length) spamScore = Math.round(rules.reduce((n, r) => n + r.score, 0) * 10) / 10;
  else if (one("X-Spam-Score") && Number.isFinite(parseFloat(one("X-Spam-Score")))) spamScore = parseFloat(one("X-Spam-Score"));
  else {
    const m = /score=(-?\d+(?:\.\d+)?)/i.exec(one("X-Spam-Status"));
    if (m) spamScore = Number(m[1]);
  }
  const hasRule = (n: string) => rules.some((r) => r.name === n);

  // Authentication.
  const ar = all("Authentication-Results").join("; ");
  let spf = authFromHeader(ar, "spf", "smtp.mailfrom");
  if (!spf && one("Received-SPF")) {
    const v = one("Received-SPF");
    spf = { result: v.split(/\s+/)[0].toLowerCase(), detail: /envelope-from=("?)([^\s";]+)\1/i.exec(v)?.[2] ?? "", source: "received-spf" };
  }
  if (!spf)
    for (const [rule, result] of [["SPF_PASS", "pass"], ["SPF_FAIL", "fail"], ["SPF_SOFTFAIL", "softfail"], ["SPF_NEUTRAL", "neutral"], ["SPF_NONE", "none"]])
      if (hasRule(rule)) {
        spf = { result, detail: "", source: "rules" };
        break;
      }
  const signatures = all("DKIM-Signature");
  const sigDomains = signatures.map((s) => /\bd=([^;\s]+)/.exec(s)?.[1]).filter((x): x is string => !!x);
  let dkim = authFromHeader(ar, "dkim", "header.d");
  if (dkim && !dkim.detail) dkim.detail = sigDomains.join(", ");
  if (!dkim) {
    if (hasRule("DKIM_VALID_AU") || hasRule("DKIM_VALID")) dkim = { result: "pass", detail: sigDomains.join(", "), source: "rules" };
    else if (hasRule("DKIM_INVALID") || hasRule("DKIM_SIGNED")) dkim = { result: "fail", detail: sigDomains.join(", "), source: "rules" };
    else if (rules.length && !signatures.length) dkim = { result: "none", detail: "", source: "rules" };
    else if (signatures.length) dkim = { result: "unknown", detail: sigDomains.join(", "), source: "signature" };
  }
  let dmarc = authFromHeader(ar, "dmarc", "header.from");
  if (!dmarc) {
    if (hasRule("DMARC_PASS")) dmarc = { result: "pass", detail: "", source: "rules" };
    else if (hasRule("DMARC_REJECT")) dmarc = { result: "fail", detail: "p=reject", source: "rules" };
    else if (hasRule("DMARC_QUAR")) dmarc = { result: "fail", detail: "p=quarantine", source: "rules" };
    else if (hasRule("DMARC_NONE")) dmarc = { result: "fail", detail: "p=none", source: "rules" };
    else if (hasRule("DMARC_MISSING")) dmarc = { result: "none", detail: "", source: "rules" };
  }

  // Summary.
  const bare = (s: string) => s.replace(/^\s*<|>\s*$/g, "");
  const summary: Array<[string, string]> = (
    [
      ["Kimden", decodeWords(one("From"))],
      ["Kime", decodeWords(one("To"))],
      ["Bilgi (Cc)", decodeWords(one("Cc"))],
      ["Yanıt adresi", decodeWords(one("Reply-To"))],
      ["Konu", decodeWords(one("Subject"))],
      ["Tarih", one("Date")],
      ["Dönüş adresi (Return-Path)", bare(one("Return-Path"))],
      ["İleti kimliği (Message-ID)", bare(one("Message-ID"))],
      ["Gönderen program", decodeWords(one("X-Mailer") || one("User-Agent"))],
    ] as Array<[string, string]>
  ).filter(([, v]) => v.trim() !== "");

  // Delivery path, oldest first.
  const hops: Hop[] = [];
  let prev: number | null = null;
  for (const v of all("Received").reverse()) {
    const h = parseHop(v);
    const delay = h.time !== null && prev !== null ? Math.max(0, (h.time - prev) / 1000) : null;
    hops.push({ ...h, delay });
    if (h.time !== null) prev = h.time;
  }
  const times = hops.map((h) => h.time).filter((x): x is number => x !== null);
  const totalDelay = times.length >= 2 ? Math.max(0, (times[times.length - 1] - times[0]) / 1000) : null;

  return { headers, summary, spf, dkim, dmarc, hops, totalDelay, spamScore, rules };
}

/** The Turkish word of an authentication result. */
export function authWord(result: string): string {
  switch (result.toLowerCase()) {
    case "pass":
      return "Geçti";
    case "fail":
    case "hardfail":
    case "permerror":
    case "temperror":
    case "policy":
      return "Geçmedi";
    case "softfail":
      return "Zayıf geçmedi (softfail)";
    case "neutral":
      return "Nötr";
    case "none":
      return "Kayıt/imza yok";
    default:
      return "Bilinmiyor";
  }
}
