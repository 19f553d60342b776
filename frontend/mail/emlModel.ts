// The EML viewer's model: a mail file from the computer parsed in the page,
// its inline images resolved, a text-only body made into HTML, whether it
// refers to remote images, and the compose requests of its reply and
// forward. Such a file did not come from the service, so nothing here trusts it.

import PostalMime, { type Address, type Attachment as ParsedPart } from "postal-mime";
import { bytesToBase64 } from "../core/fileTypes";
import type { ComposeInit } from "../core/openers";

export interface EmlAddress {
  name: string;
  address: string;
}

export interface EmlAttachment {
  name: string;
  type: string;
  bytes: Uint8Array;
}

export interface ParsedEml {
  subject: string;
  from: EmlAddress | null;
  to: EmlAddress[];
  cc: EmlAddress[];
  date: string | null;
  html: string;
  text: string;
  hasRemote: boolean;
  attachments: EmlAttachment[];
}

export const INLINE_IMAGE_MAX = 5242880;
const QUOTED_LINES = 200;

function mailboxes(list: Address[] | Address | undefined): EmlAddress[] {
  const all = Array.isArray(list) ? list : list ? [list] : [];
  const out: EmlAddress[] = [];
  for (const a of all) {
    if (a.group) for (const m of a.group) out.push({ name: m.name ?? "", address: m.address ?? "" });
    else out.push({ name: a.name ?? "", address: a.address ?? "" });
  }
  return out.filter((a) => a.address || a.name);
}

function bytesOf(part: ParsedPart): Uint8Array {
  const c = part.content;
  if (typeof c === "string") return new TextEncoder().encode(c);
  return c instanceof Uint8Array ? c : new Uint8Array(c);
}

const bareId = (cid: string) => cid.trim().replace(/^<|>$/g, "");

/** Replaces `cid:` references to image parts of at most 5 MiB with data URLs of those images. */
export function resolveInlineImages(html: string, parts: { contentId?: string; type: string; bytes: Uint8Array }[]): string {
  let out = html;
  for (const p of parts) {
    if (!p.contentId || !/^image\//i.test(p.type) || p.bytes.length > INLINE_IMAGE_MAX) continue;
    const id = bareId(p.contentId);
    if (!id) continue;
    const url = `data:${p.type.toLowerCase()};base64,${bytesToBase64(p.bytes)}`;
    out = out.split(`cid:${id}`).join(url);
  }
  return out;
}

function escapeHtml(s: string): string {
  return s.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;");
}

/** A text body as HTML: escaped, web addresses made links, line ends made breaks. */
export function textToHtml(text: string): string {
  const linked = escapeHtml(text).replace(/https?:\/\/[^\s<>"]+/gi, (url) => `<a href="${url}">${url}</a>`);
  const body = linked.replace(/\r\n|\r|\n/g, "<br>");
  return `<div style="font-family:'Segoe UI',Arial,sans-serif;font-size:14px;line-height:1.5;color:#1F2937">${body}</div>`;
}

const REMOTE_IMG = /<img\b[^>]*?\bsrc\s*=\s*["']?\s*https?:/i;
const REMOTE_URL = /url\(\s*["']?\s*https?:/i;
const REMOTE_BACKGROUND = /\bbackground\s*=\s*["']?\s*https?:/i;

/** Whether the HTML refers to images over http or https. */
export function hasRemoteContent(html: string): boolean {
  return REMOTE_IMG.test(html) || REMOTE_URL.test(html) || REMOTE_BACKGROUND.test(html);
}

/**
 * Parses the file; throws when it is no mail message. The parser takes any
 * bytes as a body, so a file without a single header field (an empty file,
 * a document renamed to .eml) is refused here.
 */
export async function parseEml(bytes: Uint8Array): Promise<ParsedEml> {
  const mail = await PostalMime.parse(bytes, { attachmentEncoding: "arraybuffer" });
  if (mail.headers.length === 0) throw new Error("not a mail message");
  const parts = mail.attachments.map((a) => ({ part: a, contentId: a.contentId, type: a.mimeType || "application/octet-stream", bytes: bytesOf(a) }));
  const text = mail.text ?? "";
  const html = mail.html ? resolveInlineImages(mail.html, parts) : textToHtml(text);
  return {
    subject: mail.subject ?? "",
    from: mailboxes(mail.from)[0] ?? null,
    to: mailboxes(mail.to),
    cc: mailboxes(mail.cc),
    date: mail.date ?? null,
    html,
    text,
    hasRemote: hasRemoteContent(html),
    attachments: parts
      .filter((p) => !(p.part.related && p.contentId))
      .map((p) => ({ name: p.part.filename || "ek", type: p.type, bytes: p.bytes })),
  };
}

/** "Name <address>", or the bare address when there is no name. */
export function addressLine(a: EmlAddress): string {
  return a.name && a.address ? `${a.name} <${a.address}>` : a.address || a.name;
}

/** The reply's compose request: to the sender, "Re:" subject, the text body quoted (200 lines at most). */
export function replyInit(mail: ParsedEml, account: string | undefined, replySubject: (s: string) => string): ComposeInit {
  const who = mail.from ? mail.from.name || mail.from.address : "";
  const lines = mail.text ? mail.text.replace(/\r\n?/g, "\n").split("\n").slice(0, QUOTED_LINES) : [];
  const quote = lines.length ? "\n" + lines.map((l) => `> ${l}`).join("\n") : "";
  return {
    account,
    to: mail.from?.address ? [mail.from.address] : [],
    subject: replySubject(mail.subject),
    text: `\n\n${who ? `${who}:` : ""}${quote}`,
  };
}

/** The number of bytes a padded Base64 text holds. */
export function base64Size(b64: string): number {
  const len = b64.replace(/\s+/g, "").length;
  const pad = b64.endsWith("==") ? 2 : b64.endsWith("=") ? 1 : 0;
  return Math.max(0, Math.floor(len / 4) * 3 - pad);
}

/** Forwarding the file itself as an attachment of a new message. */
export function forwardInit(mail: ParsedEml, file: { name: string; base64: string }, account: string | undefined, forwardSubject: (s: string) => string): ComposeInit {
  return {
    account,
    subject: forwardSubject(mail.subject),
    attachments: [{ filename: file.name, contentType: "message/rfc822", content: file.base64, size: base64Size(file.base64) }],
    followUpDays: 0,
  };
}
