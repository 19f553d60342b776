// The pure rules of the domain access lock screen: network input, whether an
// address lies in a network, exempt addresses, the self-lock guard and the
// country search.

import { turkishFold } from "../../mail";

export interface LockRules {
  enabled: boolean;
  mode: "ip" | "country";
  countryMode: "allow" | "deny";
  countries: string[];
  ips: string[];
  exempt: string[];
}

export function ipNumber(text: string): number | null {
  const m = /^(\d{1,3})\.(\d{1,3})\.(\d{1,3})\.(\d{1,3})$/.exec(text);
  if (!m) return null;
  const parts = m.slice(1).map(Number);
  if (parts.some((p) => p > 255)) return null;
  return ((parts[0] * 256 + parts[1]) * 256 + parts[2]) * 256 + parts[3];
}

/** A network as typed: the stored form, or the error text (with {min}). */
export function parseNetwork(text: string, minCidr: number): { value: string } | { error: string } {
  const s = text.trim();
  const m = /^([^/]+)(?:\/(\d{1,2}))?$/.exec(s);
  if (!m || ipNumber(m[1]) === null) return { error: "IPv4 adresi yazın (ör. 185.8.32.2)" };
  if (m[2] === undefined) return { value: m[1] };
  const n = Number(m[2]);
  if (n < minCidr || n > 32) return { error: "Aralık en geniş /{min} olabilir (ör. 185.8.32.0/24)" };
  return { value: n === 32 ? m[1] : `${m[1]}/${n}` };
}

/** Whether the address lies in the network ("a.b.c.d" or "a.b.c.d/n"). */
export function networkContains(network: string, ip: string): boolean {
  const addr = ipNumber(ip);
  const [base, bits] = network.split("/");
  const b = ipNumber(base);
  if (addr === null || b === null) return false;
  if (bits === undefined) return addr === b;
  const size = 2 ** (32 - Number(bits));
  return Math.floor(addr / size) === Math.floor(b / size);
}

/** An exempt entry as typed: a user name gets the domain; only the domain's own addresses. */
export function parseExempt(text: string, domain: string): { value: string } | { error: string } {
  let s = text.trim().toLowerCase();
  if (!s.includes("@")) s = `${s}@${domain}`;
  if (!/^[a-z0-9._%+=-]+@[a-z0-9.-]+$/.test(s) || s.split("@")[1] !== domain) return { error: "Yalnız @{domain} adresleri" };
  return { value: s };
}

/** Saving these rules would shut out the administrator at this address and country. */
export function locksOutAdmin(r: LockRules, admin: string, ip: string, country: string | null): boolean {
  if (!r.enabled) return false;
  if (r.exempt.includes(admin)) return false;
  if (r.ips.some((n) => networkContains(n, ip))) return false;
  if (r.mode === "country") {
    if (r.countryMode === "allow" && country && r.countries.includes(country)) return false;
    if (r.countryMode === "deny" && country && !r.countries.includes(country)) return false;
  }
  return true;
}

export function sameRules(a: LockRules, b: LockRules): boolean {
  return JSON.stringify(a) === JSON.stringify(b);
}

/** At most 8 countries matching the text: names beginning with it first, then alphabetical. */
export function searchCountries(text: string, codes: string[], nameOf: (code: string) => string): string[] {
  const q = turkishFold(text.trim());
  if (!q) return [];
  const hits = codes.filter((c) => turkishFold(nameOf(c)).includes(q) || c.toLowerCase() === q);
  hits.sort((a, b) => {
    const sa = turkishFold(nameOf(a)).startsWith(q) ? 0 : 1;
    const sb = turkishFold(nameOf(b)).startsWith(q) ? 0 : 1;
    return sa - sb || nameOf(a).localeCompare(nameOf(b), "tr");
  });
  return hits.slice(0, 8);
}

/** Whether "Kaydet" may be pressed. */
export function canSave(r: LockRules, stored: LockRules, guardFails: boolean, geoAvailable: boolean): boolean {
  if (sameRules(r, stored)) return false;
  if (!r.enabled) return true;
  if (r.mode === "ip" && r.ips.length === 0) return false;
  if (r.mode === "country" && (r.countries.length === 0 || !geoAvailable)) return false;
  return !guardFails;
}
