// What the address book decides on the page: a contact's shown name, address line, birthday
// and label texts, the editor's form and the body it saves, the import report's lines, and
// which group entries are ticked for a set of contacts.

import { currentLanguage, t, type Language } from "../core/i18n";

export interface Labeled {
  label: string;
  value: string;
}
export interface PostalAddress {
  label: string;
  street: string;
  city: string;
  region: string;
  postcode: string;
  country: string;
}
export interface Contact {
  id: string;
  name: string;
  firstName: string;
  lastName: string;
  displayName: string;
  nickname: string;
  organization: string;
  department: string;
  jobTitle: string;
  emails: Labeled[];
  phones: Labeled[];
  urls: Labeled[];
  addresses: PostalAddress[];
  birthday: string;
  notes: string;
  groups: string[];
  source: string;
  createdAt?: number;
  updatedAt?: number;
}
export interface Group {
  id: string;
  name: string;
  count: number;
}
export interface ContactPage {
  items: Contact[];
  total: number;
  count: number;
  offset: number;
}
export interface ImportReport {
  found: number;
  format: "csv" | "vcard";
  added: number;
  duplicates: number;
  invalid: number;
  groupsCreated: number;
  sample: string[];
  limitReached: boolean;
  truncated: boolean;
}

export const PAGE = 200;
export const MAX_IMPORT_MB = 5;
export const LIMITS = { name: 120, org: 200, email: 320, emails: 20, phone: 40, phones: 20, url: 500, urls: 10, addresses: 5, street: 200, postcode: 20, notes: 4000, label: 40, group: 80 };

/** The name to show: display name, first and last name, nickname, organisation, first e-mail, first phone, else "(adsız)". */
export function displayName(c: Partial<Contact>): string {
  const first = (v: Labeled[] | undefined) => v?.find((x) => x.value.trim())?.value.trim();
  return (
    c.displayName?.trim() ||
    [c.firstName, c.lastName].map((x) => x?.trim()).filter(Boolean).join(" ") ||
    c.nickname?.trim() ||
    c.organization?.trim() ||
    first(c.emails) ||
    first(c.phones) ||
    t("(adsız)")
  );
}

/** The line under a row's name: first e-mail, else first phone, else job title and organisation. */
export function rowLine(c: Contact): string {
  return c.emails[0]?.value || c.phones[0]?.value || [c.jobTitle, c.organization].filter(Boolean).join(" · ");
}

/** Street, "region postcode city", country: the non-empty parts joined by ", ". */
export function addressLine(a: PostalAddress): string {
  const middle = [a.region, a.postcode, a.city].map((x) => x.trim()).filter(Boolean).join(" ");
  return [a.street.trim(), middle, a.country.trim()].filter(Boolean).join(", ");
}

const LONG_MONTHS: Record<Language, string[]> = {
  tr: ["Ocak", "Şubat", "Mart", "Nisan", "Mayıs", "Haziran", "Temmuz", "Ağustos", "Eylül", "Ekim", "Kasım", "Aralık"],
  en: ["January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November", "December"],
};

/** "12 Nisan 1985", or "12 Nisan" for a birthday stored without a year. */
export function birthdayText(b: string, lang: Language = currentLanguage()): string {
  const m = /^(\d{4}|-)-(\d{2})-(\d{2})$/.exec(b);
  if (!m) return b;
  const month = LONG_MONTHS[lang][Number(m[2]) - 1];
  if (!month) return b;
  const day = Number(m[3]);
  return m[1] === "-" ? `${day} ${month}` : `${day} ${month} ${m[1]}`;
}

const KNOWN_LABELS: Record<string, string> = {
  home: "Ev",
  work: "İş",
  mobile: "Cep",
  fax: "Faks",
  pager: "Çağrı cihazı",
  main: "Ana hat",
  other: "Diğer",
};

export function labelText(label: string, fallback: string): string {
  if (!label) return fallback;
  const known = KNOWN_LABELS[label];
  return known ? t(known) : label;
}

export type ListKind = "emails" | "phones" | "urls" | "addresses";
export const LABEL_CHOICES: Record<ListKind, string[]> = {
  emails: ["", "work", "home", "other"],
  phones: ["", "mobile", "work", "home", "main", "fax", "other"],
  urls: ["", "work", "home", "other"],
  addresses: ["", "work", "home", "other"],
};

export function sourceText(source: string): string {
  if (source === "roundcube") return t("Eski webmail'den");
  if (source === "import") return t("Dosyadan");
  if (source === "mail") return t("Postadan eklendi");
  return "";
}

/** Text, an at sign, text, a dot and at least two more characters, without spaces. */
export function validEmail(v: string): boolean {
  return /^[^\s@]+@[^\s@]+\.[^\s@]{2,}$/.test(v) && !/\s/.test(v);
}

export type ContactForm = Pick<
  Contact,
  "firstName" | "lastName" | "displayName" | "nickname" | "organization" | "department" | "jobTitle" | "birthday" | "emails" | "phones" | "urls" | "addresses" | "notes" | "groups"
>;

export const EMPTY_ADDRESS: PostalAddress = { label: "", street: "", city: "", region: "", postcode: "", country: "" };

/** The editor's form for a contact, or for a new one (one empty e-mail and phone row, in the group being viewed). */
export function formOf(c: Contact | null, group: string | null): ContactForm {
  if (!c)
    return {
      firstName: "",
      lastName: "",
      displayName: "",
      nickname: "",
      organization: "",
      department: "",
      jobTitle: "",
      birthday: "",
      emails: [{ label: "", value: "" }],
      phones: [{ label: "", value: "" }],
      urls: [],
      addresses: [],
      notes: "",
      groups: group && group !== "none" ? [group] : [],
    };
  return {
    firstName: c.firstName,
    lastName: c.lastName,
    displayName: c.displayName,
    nickname: c.nickname,
    organization: c.organization,
    department: c.department,
    jobTitle: c.jobTitle,
    birthday: c.birthday,
    emails: c.emails.map((x) => ({ ...x })),
    phones: c.phones.map((x) => ({ ...x })),
    urls: c.urls.map((x) => ({ ...x })),
    addresses: c.addresses.map((x) => ({ ...x })),
    notes: c.notes,
    groups: [...c.groups],
  };
}

/** The body to save: empty rows and addresses dropped; or the first bad e-mail address. */
export function bodyOf(f: ContactForm): { body: Omit<ContactForm, never> } | { badEmail: string } {
  const rows = (v: Labeled[]) => v.map((x) => ({ label: x.label.trim(), value: x.value.trim() })).filter((x) => x.value);
  const emails = rows(f.emails);
  const bad = emails.find((e) => !validEmail(e.value));
  if (bad) return { badEmail: bad.value };
  const addresses = f.addresses
    .map((a) => ({ label: a.label.trim(), street: a.street.trim(), city: a.city.trim(), region: a.region.trim(), postcode: a.postcode.trim(), country: a.country.trim() }))
    .filter((a) => a.street || a.city || a.region || a.postcode || a.country);
  const trim = (s: string) => s.trim();
  return {
    body: {
      firstName: trim(f.firstName),
      lastName: trim(f.lastName),
      displayName: trim(f.displayName),
      nickname: trim(f.nickname),
      organization: trim(f.organization),
      department: trim(f.department),
      jobTitle: trim(f.jobTitle),
      birthday: f.birthday,
      emails,
      phones: rows(f.phones),
      urls: rows(f.urls),
      addresses,
      notes: f.notes.trim(),
      groups: f.groups,
    },
  };
}

/** The birthday of the editor: a date input's value and whether the year is left out. */
export function birthdayParts(b: string): { date: string; noYear: boolean } {
  if (b.startsWith("--")) return { date: `2000-${b.slice(2)}`, noYear: true };
  return { date: b, noYear: false };
}
export function birthdayValue(date: string, noYear: boolean): string {
  if (!date) return "";
  return noYear ? `--${date.slice(5)}` : date;
}

/** A group is ticked when every chosen contact is in it. */
export function groupTicked(group: string, chosen: readonly Contact[]): boolean {
  return chosen.length > 0 && chosen.every((c) => c.groups.includes(group));
}

/** The first e-mail of each chosen contact that has one, at most 100. */
export function mailTargets(chosen: readonly Contact[]): Array<{ name: string; address: string }> {
  const out: Array<{ name: string; address: string }> = [];
  for (const c of chosen) {
    const a = c.emails.find((e) => e.value.trim())?.value.trim();
    if (a) out.push({ name: displayName(c), address: a });
    if (out.length >= 100) break;
  }
  return out;
}

/** The dry run's lines, in the dialog's order. */
export function reportLines(r: ImportReport): string[] {
  const lines = [t("{n} kişi bulundu ({format})", { n: r.found, format: r.format === "csv" ? "CSV" : "vCard" })];
  let counts = t("{a} yeni · {b} zaten kayıtlı", { a: r.added, b: r.duplicates });
  if (r.invalid) counts += t(" · {n} okunamadı", { n: r.invalid });
  if (r.groupsCreated) counts += t(" · {n} yeni grup", { n: r.groupsCreated });
  lines.push(counts);
  if (r.sample.length) lines.push(`${t("Örnek:")} ${r.sample.join(", ")}`);
  if (r.limitReached) lines.push(t("Kişi sınırına ulaşıldı; bir kısmı eklenmeyecek."));
  if (r.truncated) lines.push(t("Dosyada çok fazla kişi var; ilk 5000'i okunur."));
  return lines;
}

export function readPage(body: unknown): ContactPage {
  const o = (body && typeof body === "object" ? body : {}) as Partial<ContactPage>;
  return { items: Array.isArray(o.items) ? o.items : [], total: Number(o.total) || 0, count: Number(o.count) || 0, offset: Number(o.offset) || 0 };
}
