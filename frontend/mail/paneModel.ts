// Pure helpers of the reading pane: file names, the unsubscribe target,
// recipient summaries, the outside-sender rule and the print document.

import { t } from "../core/i18n";
import type { Address } from "./listModel";

/**
 * A file name made from a subject: runs of characters no file system takes
 * become "_", cut to 80 characters, then the extension.
 */
export function subjectFileName(subject: string | null | undefined, fallback: string, ext: string): string {
  const base = (subject || fallback).replace(/[\\/:*?"<>|]+/g, "_").slice(0, 80);
  return `${base}.${ext}`;
}

/** The .eml file name of a message. */
export function emlFileName(subject: string | null | undefined): string {
  return subjectFileName(subject, "posta", "eml");
}

export type Unsubscribe = { kind: "https"; url: string } | { kind: "mailto"; to: string; subject: string } | null;

/** The unsubscribe address of a List-Unsubscribe value: the first https one, else the first mailto one. */
export function unsubscribeTarget(value: string | null | undefined): Unsubscribe {
  if (!value) return null;
  const parts = [...value.matchAll(/<([^>]*)>/g)].map((m) => m[1].trim());
  const list = parts.length ? parts : [value.trim()];
  const https = list.find((p) => /^https:/i.test(p));
  if (https) return { kind: "https", url: https };
  const mailto = list.find((p) => /^mailto:/i.test(p));
  if (!mailto) return null;
  const rest = mailto.slice(7);
  const q = rest.indexOf("?");
  const dec = (s: string) => {
    try {
      return decodeURIComponent(s);
    } catch {
      return s;
    }
  };
  const to = dec(q < 0 ? rest : rest.slice(0, q));
  const params = new URLSearchParams(q < 0 ? "" : rest.slice(q + 1));
  return { kind: "mailto", to, subject: params.get("subject") ?? "unsubscribe" };
}

/** "a, b, c +{n} kişi" with the account's own address shown as "ben". */
export function recipientSummary(list: readonly Address[] | undefined, own: string): string {
  const all = list ?? [];
  const me = own.toLowerCase();
  const shown = all.slice(0, 3).map((a) => ((a.address ?? "").toLowerCase() === me ? t("ben") : a.name || a.address || ""));
  const more = all.length - shown.length;
  return shown.join(", ") + (more > 0 ? " " + t("+{n} kişi", { n: more }) : "");
}

export function domainOfAddress(a: string | null | undefined): string {
  const s = (a ?? "").trim().toLowerCase();
  const at = s.lastIndexOf("@");
  return at < 0 ? "" : s.slice(at + 1).replace(/[>\s]/g, "");
}

/** The sender's domain differs from the account's (the outside-sender banner). */
export function fromOutside(sender: string | null | undefined, account: string): boolean {
  const d = domainOfAddress(sender);
  return !!d && d !== domainOfAddress(account);
}

export function escapeHtml(s: string): string {
  return s.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;").replace(/'/g, "&#39;");
}

const addrText = (a: Address) => (a.name ? `${a.name} <${a.address ?? ""}>` : a.address ?? "");

/** The document printed for a message. Every text is escaped; the HTML body is the prepared one. */
export function printDocument(
  m: { subject?: string; from?: Address | null; to?: Address[]; cc?: Address[]; date?: string; html?: string; text?: string; attachments?: Array<{ filename?: string }> },
  opts: { remote: boolean; dateText: string; body: string },
): string {
  const img = `data: blob:${opts.remote ? " https: http:" : ""}`;
  const policy = `default-src 'none'; img-src ${img}; style-src 'unsafe-inline'; font-src data:`;
  const rows: Array<[string, string]> = [
    [t("Kimden"), m.from ? addrText(m.from) : ""],
    [t("Kime"), (m.to ?? []).map(addrText).join(", ")],
    [t("Bilgi"), (m.cc ?? []).map(addrText).join(", ")],
    [t("Tarih"), opts.dateText],
  ];
  const table = rows
    .filter(([, v]) => v)
    .map(([k, v]) => `<tr><th>${escapeHtml(k)}</th><td>${escapeHtml(v)}</td></tr>`)
    .join("");
  const files = (m.attachments ?? []).map((a) => a.filename ?? "").filter(Boolean);
  return `<!doctype html><html><head><meta charset="utf-8"><meta http-equiv="Content-Security-Policy" content="${policy}"><title>${escapeHtml(m.subject || t("Posta"))}</title><style>body{font:13px/1.5 Arial,sans-serif;color:#111;margin:24px}@page{margin:14mm}th{text-align:left;padding-right:12px;vertical-align:top}pre{white-space:pre-wrap}</style></head><body><h1>${escapeHtml(m.subject || t("(konu yok)"))}</h1><table>${table}</table><hr>${opts.body}${files.length ? `<p>${escapeHtml(t("Ekler:"))} ${escapeHtml(files.join(", "))}</p>` : ""}</body></html>`;
}
