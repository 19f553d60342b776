// An identity's signature as it goes into a message: the stored free-form
// HTML, the builder's generated HTML, or the older builder signature written
// by earlier versions (rendered here until the user edits it), each with its
// plain-text version and, when asked, the "-- " separator.

import type { Identity } from "../core/identities";
import { escapeHtml } from "./model";
import { newBuilder, NETWORKS, readBuilder, type Builder } from "./signatureBuilder";
import { builderHtml, builderText, socialHref, webAddress, webShown, type GenOptions } from "./signatureRender";

export interface LegacySignature {
  template?: string;
  name?: string;
  title?: string;
  company?: string;
  phone?: string;
  mobile?: string;
  email?: string;
  website?: string;
  address?: string;
  accent?: string;
  social?: Record<string, string>;
  logoUrl?: string;
  logoWidth?: number;
  disclaimer?: string;
}

export const LEGACY_ACCENTS: Record<string, string> = { mavi: "#007BDC", lacivert: "#1E3A5F", yesil: "#059669", bordo: "#B91C1C", gri: "#374151" };
const LEGACY_NETS = ["linkedin", "instagram", "x", "facebook", "youtube", "whatsapp", "tiktok"];

const esc = escapeHtml;
const s = (v: unknown) => (typeof v === "string" ? v.trim() : "");
export const isVersion2 = (b: unknown) => !!b && typeof b === "object" && (b as { v?: unknown }).v === 2;

/** Converts an older builder signature to version 2 (done when the user opens it in the editor). */
export function legacyToBuilder(l: LegacySignature): Builder {
  const accent = LEGACY_ACCENTS[l.accent ?? ""] ?? LEGACY_ACCENTS.mavi;
  const b = newBuilder(s(l.name));
  b.title = s(l.title);
  b.company = s(l.company);
  b.accent = accent;
  b.linkColor = accent;
  b.labelColor = accent;
  b.titleStyle = { ...b.titleStyle, color: accent };
  b.details = (
    [
      ["phone", "Tel", l.phone],
      ["mobile", "Cep", l.mobile],
      ["email", "E-posta", l.email],
      ["web", "Web", l.website],
      ["address", "Adres", l.address],
    ] as const
  )
    .filter(([, , v]) => s(v))
    .map(([kind, label, v]) => ({ kind, label, value: s(v) }));
  b.social = Object.entries(l.social ?? {})
    .filter(([net, v]) => LEGACY_NETS.includes(net) && s(v))
    .map(([net, url]) => ({ net, url: s(url) }));
  b.logoUrl = s(l.logoUrl);
  b.logoWidth = Number(l.logoWidth) || 120;
  b.disclaimer = s(l.disclaimer);
  if (l.template === "card") {
    b.layout = "card";
    b.divider = false;
  } else if (l.template === "simple") {
    b.layout = "text-only";
    b.divider = false;
    b.header = "inline";
  }
  return b;
}

// --- the older generator -------------------------------------------------------------------

interface LegacyRow {
  label: string;
  html: string;
  text: string;
}

function legacyRows(l: LegacySignature, accent: string, en: boolean): LegacyRow[] {
  const link = (href: string, text: string) => `<a href="${esc(href)}" style="color:${accent};text-decoration:none">${esc(text)}</a>`;
  const rows: LegacyRow[] = [];
  const tel = (v: string) => v.replace(/[^\d+]/g, "");
  if (s(l.phone)) rows.push({ label: en ? "Phone" : "Tel", html: link(`tel:${tel(s(l.phone))}`, s(l.phone)), text: s(l.phone) });
  if (s(l.mobile)) rows.push({ label: en ? "Mobile" : "Cep", html: link(`tel:${tel(s(l.mobile))}`, s(l.mobile)), text: s(l.mobile) });
  if (s(l.email))
    rows.push({ label: en ? "Email" : "E-posta", html: /^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(s(l.email)) ? link(`mailto:${s(l.email)}`, s(l.email)) : esc(s(l.email)), text: s(l.email) });
  const web = webAddress(s(l.website));
  if (s(l.website)) rows.push({ label: "Web", html: web ? link(web, webShown(s(l.website))) : esc(s(l.website)), text: webShown(s(l.website)) });
  if (s(l.address)) rows.push({ label: en ? "Address" : "Adres", html: esc(s(l.address)), text: s(l.address) });
  return rows;
}

function legacySocial(l: LegacySignature): { net: string; label: string; href: string }[] {
  const out: { net: string; label: string; href: string }[] = [];
  for (const net of LEGACY_NETS) {
    const v = s(l.social?.[net]);
    if (!v) continue;
    let href: string | null;
    if (/^[a-z][a-z0-9+.-]*:/i.test(v) || /^www\./i.test(v) || v.includes(".")) href = webAddress(v);
    else href = socialHref({ net, url: v });
    const label = NETWORKS.find((n) => n.net === net)!.label;
    if (href) out.push({ net, label, href });
  }
  return out;
}

/** The HTML of an older builder signature. */
export function legacyHtml(l: LegacySignature, o: GenOptions, en = false): string {
  const key = LEGACY_ACCENTS[l.accent ?? ""] ? (l.accent as string) : "mavi";
  const accent = LEGACY_ACCENTS[key];
  const rows = legacyRows(l, accent, en);
  const social = legacySocial(l);
  const logoUrl = /^https:\/\/[^\s"'<>]+$/i.test(s(l.logoUrl)) ? s(l.logoUrl) : "";
  const width = Math.min(220, Math.max(60, Math.round(Number(l.logoWidth) || 120)));
  const logo = (max: number) =>
    logoUrl ? `<img src="${esc(logoUrl)}" alt="${esc(s(l.company) || s(l.name) || "Logo")}" width="${width}" style="display:block;border:0;width:${width}px;max-width:${max}px;height:auto">` : "";
  const icons = (size: number) =>
    social.length
      ? `<div style="margin-top:8px">${social
          .map((x) => `<a href="${esc(x.href)}" style="text-decoration:none;margin-right:6px"><img src="${esc(`${o.iconBase}/${key}/${x.net}.png`)}" width="${size}" height="${size}" alt="${esc(x.label)}" style="border:0;width:${size}px;height:${size}px"></a>`)
          .join("")}</div>`
      : "";
  const titleLine = [s(l.title), s(l.company)].filter(Boolean).join(", ");
  const disclaimer = s(l.disclaimer) ? `<div style="font-size:11px;color:#94A3B8;max-width:520px;margin-top:12px;line-height:1.45">${esc(s(l.disclaimer)).replace(/\r?\n/g, "<br>")}</div>` : "";
  if (!s(l.name) && !titleLine && !rows.length && !social.length && !logoUrl && !disclaimer) return "";
  const template = l.template === "card" || l.template === "simple" ? l.template : "corporate";
  let body: string;
  if (template === "simple") {
    body =
      `<div style="font-family:Arial,Helvetica,sans-serif;font-size:13px;color:#475569;margin-top:18px">--<br>` +
      (s(l.name) ? `<strong style="color:#0F172A;font-size:14px">${esc(s(l.name))}</strong><br>` : "") +
      (titleLine ? `<span style="color:${accent}">${esc(titleLine)}</span><br>` : "") +
      rows.map((r) => `${esc(r.label)}: ${r.html}<br>`).join("") +
      (logoUrl ? `<div style="margin-top:8px">${logo(140)}</div>` : "") +
      icons(20) +
      `</div>`;
  } else if (template === "card") {
    body =
      `<table cellpadding="0" cellspacing="0" border="0" style="margin-top:18px;border:1px solid #E2E8F0;border-radius:12px;max-width:440px;font-family:Arial,Helvetica,sans-serif"><tr><td style="height:6px;background-color:${accent};border-radius:12px 12px 0 0;font-size:0;line-height:0">&nbsp;</td></tr><tr><td style="padding:16px 18px">` +
      (logoUrl ? `<div style="margin-bottom:10px">${logo(160)}</div>` : "") +
      (s(l.name) ? `<div style="font-size:17px;font-weight:bold;color:#0F172A">${esc(s(l.name))}</div>` : "") +
      (s(l.title) ? `<div style="font-size:13px;font-weight:bold;color:${accent}">${esc(s(l.title))}</div>` : "") +
      (s(l.company) ? `<div style="font-size:13px;color:#334155">${esc(s(l.company))}</div>` : "") +
      (rows.length ? `<div style="border-top:1px solid #E2E8F0;margin-top:10px;padding-top:8px;font-size:12px;color:#334155">${rows.map((r) => `${esc(r.label)}: ${r.html}`).join("<br>")}</div>` : "") +
      icons(22) +
      `</td></tr></table>`;
  } else {
    body =
      `<table cellpadding="0" cellspacing="0" border="0" style="margin-top:18px;font-family:Arial,Helvetica,sans-serif;font-size:13px;color:#334155"><tr>` +
      (logoUrl ? `<td style="padding:0 16px 0 0;vertical-align:middle">${logo(220)}</td>` : "") +
      `<td style="border-left:3px solid ${accent};padding:0 14px;vertical-align:top">` +
      (s(l.name) ? `<div style="font-size:16px;font-weight:bold;color:#0F172A">${esc(s(l.name))}</div>` : "") +
      (titleLine ? `<div style="color:${accent};font-weight:bold">${esc(titleLine)}</div>` : "") +
      (rows.length ? `<div style="margin-top:6px">${rows.map((r) => `${esc(r.label)}: ${r.html}`).join("<br>")}</div>` : "") +
      icons(20) +
      `</td></tr></table>`;
  }
  return body + disclaimer;
}

/** The plain text of an older builder signature. */
export function legacyText(l: LegacySignature): string {
  const lines = ["--"];
  const push = (v: string) => v && lines.push(v);
  push(s(l.name));
  push([s(l.title), s(l.company)].filter(Boolean).join(", "));
  push([s(l.phone), s(l.mobile)].filter(Boolean).join(" | "));
  push([s(l.email), s(l.website) ? webShown(s(l.website)) : ""].filter(Boolean).join(" | "));
  push(s(l.address));
  for (const x of legacySocial(l)) lines.push(`${x.label}: ${x.href}`);
  if (s(l.disclaimer)) lines.push("", s(l.disclaimer));
  return lines.length > 1 ? lines.join("\n").trim() : "";
}

// --- an identity's signature ---------------------------------------------------------------

function decodeEntities(t: string): string {
  return t.replace(/&(nbsp|amp|lt|gt|quot|#39|#x27);/g, (_m, e: string) => ({ nbsp: " ", amp: "&", lt: "<", gt: ">", quot: '"', "#39": "'", "#x27": "'" })[e] ?? "");
}

/** Plain text of a free-form signature: breaks at <br> and block ends, tags dropped. */
export function htmlSignatureText(html: string): string {
  const text = decodeEntities(
    html
      .replace(/<br\s*\/?>/gi, "\n")
      .replace(/<\/(p|div|tr)\s*>/gi, "\n")
      .replace(/<[^>]*>/g, ""),
  );
  return text.replace(/\n{3,}/g, "\n\n").trim();
}

type Sig = Identity["signature"];

export function signatureMode(sig: Sig): "none" | "html" | "builder" {
  const m = sig?.mode;
  return m === "html" || m === "builder" ? m : "none";
}

/** The signature HTML of an identity; "" when it has none. */
export function identitySignatureHtml(sig: Sig, o: GenOptions & { separator: boolean }): string {
  let html = "";
  const mode = signatureMode(sig);
  if (mode === "html") html = typeof sig?.html === "string" ? sig.html : "";
  else if (mode === "builder") html = isVersion2(sig?.builder) ? builderHtml(sig?.builder, o) : legacyHtml((sig?.builder ?? {}) as LegacySignature, o);
  if (!html.trim()) return "";
  return o.separator ? `<div>-- </div>${html}` : html;
}

/** The signature text of an identity; "" when it has none. */
export function identitySignatureText(sig: Sig, o: { separator: boolean }): string {
  let text = "";
  const mode = signatureMode(sig);
  if (mode === "html") text = htmlSignatureText(typeof sig?.html === "string" ? sig.html : "");
  else if (mode === "builder") text = isVersion2(sig?.builder) ? builderText(sig?.builder) : legacyText((sig?.builder ?? {}) as LegacySignature).trim();
  if (!text) return "";
  return o.separator && !text.startsWith("--") ? `-- \n${text}` : text;
}

/** Both forms, or null when the identity has no signature. */
export function identitySignature(i: Identity | null | undefined, o: GenOptions & { separator: boolean }): { html: string; text: string } | null {
  if (!i) return null;
  const html = identitySignatureHtml(i.signature, o);
  if (!html) return null;
  return { html, text: identitySignatureText(i.signature, o) };
}

// --- placeholders of the shared company signature -----------------------------------------

export const PERSONAL_FIELDS: { key: string; label: string; max: number }[] = [
  { key: "ad_soyad", label: "Ad soyad", max: 100 },
  { key: "unvan", label: "Unvan / görev", max: 100 },
  { key: "departman", label: "Departman", max: 100 },
  { key: "telefon", label: "Telefon", max: 40 },
  { key: "dahili", label: "Dahili numara", max: 12 },
  { key: "cep", label: "Cep telefonu", max: 40 },
  { key: "eposta", label: "E-posta adresi", max: 254 },
];

const hasPlaceholder = (t: string) => /\{[a-z_]+\}/.test(t);

/** Spaces collapsed, separators at the ends removed, a run of · and | as one. */
export function tidy(t: string): string {
  return t
    .replace(/[ \t]+/g, " ")
    .replace(/\s*([·|])(\s*[·|])*\s*/g, " $1 ")
    .replace(/^[\s·|,/–—-]+|[\s·|,/–—-]+$/g, "");
}

function fillText(t: string, values: Record<string, string>): string {
  if (!hasPlaceholder(t)) return t;
  let out = t;
  for (const f of PERSONAL_FIELDS) out = out.split(`{${f.key}}`).join(values[f.key] ?? "");
  return tidy(out);
}

/** The shared template with the personal values filled in, as the service does for real signatures. */
export function fillPlaceholders(raw: Builder, values: Record<string, string>): Builder {
  const b = readBuilder(JSON.parse(JSON.stringify(raw)));
  b.name = fillText(b.name, values);
  b.title = fillText(b.title, values);
  b.company = fillText(b.company, values);
  b.logoAlt = fillText(b.logoAlt, values);
  b.disclaimer = fillText(b.disclaimer, values);
  b.details = b.details.flatMap((d) => {
    const had = hasPlaceholder(d.label) || hasPlaceholder(d.value);
    const row = { ...d, label: fillText(d.label, values), value: fillText(d.value, values) };
    return had && !row.value ? [] : [row];
  });
  b.social = b.social.flatMap((x) => {
    if (!hasPlaceholder(x.url)) return [x];
    const url = fillText(x.url, values);
    return url ? [{ ...x, url }] : [];
  });
  return b;
}

export { readBuilder };
