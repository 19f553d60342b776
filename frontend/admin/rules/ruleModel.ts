// The rules' model: the shapes the service answers, the labels of fields and
// comparisons, the summary line of a rule, the editor's save check, and the
// quick rule's inputs (cleaned subject, domain offer, generated name).

import { t } from "../../core/i18n";

export type Field = "from" | "to" | "tocc" | "subject" | "body" | "headers" | "reply" | "list";
export type Op = "contains" | "not_contains" | "is" | "begins" | "not_begins" | "ends" | "not_ends" | "regex" | "not_regex";

export interface Condition {
  field: Field;
  op: Op;
  value: string;
}

export type Action = { type: "move"; folder: string } | { type: "forward"; to: string } | { type: "discard" } | { type: "stop" };

export interface Filter {
  name: string;
  enabled: boolean;
  join: "and" | "or";
  rules: Condition[];
  actions: Action[];
  editable?: boolean;
  note?: string;
}

export interface Limits {
  filters: number | null;
  rules: number;
  actions: number;
  name: number;
  value: number;
}

export interface RulesAnswer {
  supported: boolean;
  writable: boolean;
  filters: Filter[];
  limits: Limits;
}

export const FIELDS: { value: Field; label: string }[] = [
  { value: "from", label: "Gönderen" },
  { value: "to", label: "Kime" },
  { value: "tocc", label: "Kime veya Bilgi" },
  { value: "subject", label: "Konu" },
  { value: "body", label: "İleti gövdesi" },
  { value: "headers", label: "Herhangi bir başlık" },
  { value: "reply", label: "Yanıt adresi" },
  { value: "list", label: "Posta listesi (List-Id)" },
];

export const OPS: { value: Op; label: string }[] = [
  { value: "contains", label: "içerir" },
  { value: "not_contains", label: "içermez" },
  { value: "is", label: "eşittir" },
  { value: "begins", label: "ile başlar" },
  { value: "not_begins", label: "ile başlamaz" },
  { value: "ends", label: "ile biter" },
  { value: "not_ends", label: "ile bitmez" },
  { value: "regex", label: "düzenli ifadeye uyar" },
  { value: "not_regex", label: "düzenli ifadeye uymaz" },
];

/** The rules answer with the documented defaults for what it leaves out. */
export function normaliseAnswer(raw: unknown): RulesAnswer {
  const r = (raw && typeof raw === "object" ? raw : {}) as Record<string, unknown>;
  const l = (r.limits && typeof r.limits === "object" ? r.limits : {}) as Record<string, unknown>;
  const num = (v: unknown, d: number) => (typeof v === "number" && v > 0 ? v : d);
  return {
    supported: r.supported !== false,
    writable: r.writable !== false,
    filters: Array.isArray(r.filters) ? (r.filters as Filter[]) : [],
    limits: {
      filters: typeof l.filters === "number" && l.filters > 0 ? l.filters : null,
      rules: num(l.rules, 10),
      actions: num(l.actions, 5),
      name: num(l.name, 60),
      value: num(l.value, 300),
    },
  };
}

/** Whether rules can be written for the account, by its cached answer. */
export function canWriteRules(a: RulesAnswer | undefined | null): boolean {
  return !a || (a.supported && a.writable);
}

export const isRegexOp = (op: Op) => op === "regex" || op === "not_regex";

export function regexValid(value: string): boolean {
  try {
    new RegExp(value);
    return true;
  } catch {
    return false;
  }
}

const fieldLabel = (f: Field) => t(FIELDS.find((x) => x.value === f)?.label ?? f);
const opLabel = (o: Op) => t(OPS.find((x) => x.value === o)?.label ?? o);

/** The summary line of a rule row; `folderName` gives a move target's display name. */
export function ruleSummary(f: Filter, folderName: (path: string) => string): string {
  const conds = f.rules.map((c) => `${fieldLabel(c.field)} ${opLabel(c.op)} "${c.value}"`).join(f.join === "or" ? t(" veya ") : t(" ve "));
  const acts = f.actions
    .map((a) => {
      if (a.type === "move") return t("{folder} klasörüne taşı", { folder: folderName(a.folder) });
      if (a.type === "discard") return t("sil");
      if (a.type === "forward") return t("{to} adresine yönlendir", { to: a.to });
      return t("sonraki kuralları çalıştırma");
    })
    .join(", ");
  let line = "";
  if (conds) line = t("Eğer {cond}", { cond: conds });
  if (acts) line += (line ? " → " : "") + acts;
  return line;
}

/** Forward addresses of `next` that `before` did not have (trimmed, without case). */
export function newForwards(before: Filter | null, next: Action[]): string[] {
  const had = new Set((before?.actions ?? []).filter((a) => a.type === "forward").map((a) => (a as { to: string }).to.trim().toLowerCase()));
  return next.filter((a): a is { type: "forward"; to: string } => a.type === "forward").map((a) => a.to.trim()).filter((to) => to && !had.has(to.toLowerCase()));
}

export function forwardValid(to: string): boolean {
  return /^[^\s@]+@[^\s@]+\.[^\s@]{2,}$/.test(to.trim());
}

/** The editor's state: the rows (stop is the check box, not a row). */
export interface Draft {
  name: string;
  enabled: boolean;
  join: "and" | "or";
  rules: Condition[];
  actions: Exclude<Action, { type: "stop" }>[];
  stop: boolean;
}

export function draftOf(f: Filter | null): Draft {
  if (!f) return { name: "", enabled: true, join: "and", rules: [{ field: "from", op: "contains", value: "" }], actions: [{ type: "move", folder: "" }], stop: false };
  return {
    name: f.name,
    enabled: f.enabled,
    join: f.join === "or" ? "or" : "and",
    rules: f.rules.map((c) => ({ ...c })),
    actions: f.actions.filter((a): a is Exclude<Action, { type: "stop" }> => a.type !== "stop").map((a) => ({ ...a })),
    stop: f.actions.some((a) => a.type === "stop"),
  };
}

/** The filter the editor sends: the trimmed name, the rows and stop last when ticked. */
export function filterOf(d: Draft): Filter {
  const actions: Action[] = d.actions.map((a) => (a.type === "forward" ? { type: "forward", to: a.to.trim() } : a));
  if (d.stop) actions.push({ type: "stop" });
  return { name: d.name.trim(), enabled: d.enabled, join: d.join, rules: d.rules, actions };
}

/** Whether the editor may save: names, values, patterns, actions, addresses and the password. */
export function canSave(d: Draft, before: Filter | null, password: string): boolean {
  if (!d.name.trim()) return false;
  if (d.rules.some((c) => !c.value.trim() || (isRegexOp(c.op) && !regexValid(c.value)))) return false;
  if (d.actions.length === 0 && !d.stop) return false;
  for (const a of d.actions) {
    if (a.type === "move" && !a.folder) return false;
    if (a.type === "forward" && !forwardValid(a.to)) return false;
  }
  if (newForwards(before, d.actions).length > 0 && !password) return false;
  return true;
}

/** Folders a rule cannot target: a path outside printable ASCII. */
export function asciiPath(path: string): boolean {
  return /^[\x20-\x7e]*$/.test(path);
}

// --- quick rule ------------------------------------------------------------------------------

/** Large free-mail providers: mail from their domains is no one organisation's. */
export const FREE_MAIL = [
  "gmail", "googlemail", "hotmail", "outlook", "live", "msn", "yahoo", "ymail", "icloud", "me", "mac", "aol",
  "yandex", "mail", "gmx", "web", "protonmail", "proton", "zoho", "tutanota", "fastmail", "hushmail", "inbox",
  "qq", "163", "126", "rambler", "rocketmail", "windowslive", "mynet", "superonline", "orvane",
];

export function domainOffered(domain: string): boolean {
  const first = domain.toLowerCase().split(".")[0];
  return !!first && !FREE_MAIL.includes(first);
}

const PREFIX = /^\s*(re|fw|fwd|ynt|ilt|yn|aw|wg|tr|sv|vs|rv|r|i)\s*(\[\d+\])?\s*:\s*/i;
// "İLT" and "YNT" are written with Turkish capitals, which a case-blind pattern does not fold.
const asciiUpper = (s: string) => s.replace(/İ/g, "I").replace(/ı/g, "i");

/** The subject without reply and forward prefixes (up to six), cut to 200 characters. */
export function cleanSubject(subject: string): string {
  let s = subject;
  for (let i = 0; i < 6; i++) {
    const m = PREFIX.exec(asciiUpper(s));
    if (!m) break;
    s = s.slice(m[0].length);
  }
  return s.trim().slice(0, 200);
}

/** A rule name from its parts, cleaned of characters a rule name cannot hold. */
export function cleanName(s: string, limit: number): string {
  return s
    .replace(/[^\p{L}\p{N} ._()-]+/gu, " ")
    .replace(/\s+/g, " ")
    .replace(/^[^\p{L}\p{N}]+/u, "")
    .trim()
    .slice(0, limit);
}

export const NAME_PATTERN = /^[\p{L}\p{N}][\p{L}\p{N} ._()-]*$/u;

/** The first free name: the base, else "base (2)" … "base (49)" cut to fit. */
export function freeName(base: string, taken: string[], limit: number): string {
  const used = new Set(taken.map((n) => n.toLowerCase()));
  if (!used.has(base.toLowerCase())) return base;
  const cut = base.slice(0, Math.max(1, limit - 5)).trim();
  for (let i = 2; i <= 49; i++) {
    const n = `${cut} (${i})`;
    if (!used.has(n.toLowerCase())) return n;
  }
  return base;
}

export type QuickKind = "sender" | "domain" | "subject" | "list";

/** The generated name: the first condition's words, " - " and the target's label. */
export function quickName(first: { kind: QuickKind; value: string } | null, target: string, taken: string[], limit: number): string {
  if (!first) return "";
  let head = first.value;
  if (first.kind === "sender") {
    const [local, domain] = first.value.split("@");
    head = `${local} (${domain ?? ""})`;
  } else if (first.kind === "domain") head = first.value.replace(/^@/, "");
  else if (first.kind === "subject") head = first.value.slice(0, 30);
  return freeName(cleanName(`${head} - ${target}`, limit), taken, limit);
}
