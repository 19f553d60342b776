// The quick reply box's rules that need no screen: what it remembers per
// message, who the reply goes to, the head line, the sender identity and
// signature, and the send body and reopen request it hands over.

import {
  assembleBody,
  buildQuote,
  checkAddress,
  composeStyle,
  escapeHtml,
  replyRecipients,
  replySubject,
  threading,
  type Signature,
  type SourceMessage,
} from "../compose/model";
import type { ComposeRequest, Restore } from "../compose/request";
import { htmlSignatureText, identitySignature } from "../compose/signatures";
import { parseIdentities, pickIdentity, type Identity, type IdentityList, type SignaturePrefs } from "../core/identities";

export type QuickMode = "reply" | "replyAll";

export interface QuickState {
  text: string;
  mode: QuickMode;
  open: boolean;
}

// What the user typed stays here while they look at other messages; the key
// is the message's account, folder and uid. Sending, discarding or moving the
// text to a full panel forgets it.
const memory = new Map<string, QuickState>();

export function recall(key: string): QuickState {
  return memory.get(key) ?? { text: "", mode: "reply", open: false };
}

export function remember(key: string, s: QuickState): void {
  if (!s.text && !s.open && s.mode === "reply") memory.delete(key);
  else memory.set(key, s);
}

export function forget(key: string): void {
  memory.delete(key);
}

// --- recipients --------------------------------------------------------------------

export interface QuickRecipients {
  reply: { to: string[]; cc: string[] };
  all: { to: string[]; cc: string[] };
  /** Reply to all reaches more people than a reply: the choice is offered. */
  offerAll: boolean;
}

export function quickRecipients(src: SourceMessage, own: string): QuickRecipients {
  const reply = replyRecipients(src, own, false);
  const all = replyRecipients(src, own, true);
  return { reply, all, offerAll: all.to.length + all.cc.length > reply.to.length + reply.cc.length };
}

/** "a, b" or "a, b +n": the first two addresses and how many more. */
export function shortList(list: readonly string[]): string {
  const shown = list.slice(0, 2).join(", ");
  return list.length > 2 ? `${shown} +${list.length - 2}` : shown;
}

/** Whom the collapsed box names: the first person a reply goes to, by name when known. */
export function replyName(src: SourceMessage): string {
  const base = src.replyTo?.find((a) => a?.address?.trim()) ?? src.from ?? null;
  return (base?.name ?? "").trim() || (base?.address ?? "").trim();
}

/** The first reason the reply cannot go out as it is, or null. */
export function recipientProblem(fields: { to: string[]; cc: string[] }): { text: string; vars?: Record<string, string> } | null {
  const all = [...fields.to, ...fields.cc];
  if (!all.length) return { text: "Yanıtlanacak adres bulunamadı; tam pencerede açıp alıcı ekleyin" };
  const bad = all.find((a) => checkAddress(a)?.severity === "bad");
  return bad ? { text: "Geçersiz adres: {addr}", vars: { addr: bad } } : null;
}

// --- identity and signature ----------------------------------------------------------

export interface Identities {
  identity: Identity | null;
  prefs: SignaturePrefs;
  /** The service's signature-icon location. */
  iconBase?: string;
}

/** What a reply is written as: the default identity (marked default, else the first) and the signature preferences. */
export function replyIdentities(list: IdentityList): Identities {
  return { identity: pickIdentity(list.identities), prefs: list.prefs, iconBase: list.iconBase };
}

/** The same, from an identities answer as the service gives it. */
export const readIdentities = (answer: unknown): Identities => replyIdentities(parseIdentities(answer));

/** Plain text of a free-form signature: breaks at <br> and block ends, tags dropped. */
export const signatureText = htmlSignatureText;

/** The signature a reply gets from the identity (free-form or made with the builder), when `sigOnReply` is set. */
export function replySignature(ids: Identities): Signature | null {
  if (!ids.prefs.sigOnReply) return null;
  return identitySignature(ids.identity, { iconBase: ids.iconBase ?? "", separator: ids.prefs.sigSeparator });
}

// --- what leaves the box -----------------------------------------------------------

/** The typed text as editor HTML: escaped, line breaks as <br>. */
export function textAsHtml(text: string): string {
  return escapeHtml(text).replace(/\r?\n/g, "<br>");
}

export interface QuickInput {
  account: { id: string; email: string; displayName?: string };
  source: SourceMessage;
  mode: QuickMode;
  text: string;
  ids: Identities;
  settings: { composeFont: string; composeSize: number; readReceiptDefault: boolean; dsnDefault: boolean; followUpDefault: number };
  /** The source date as the quote header shows it. */
  when: (iso: string) => string;
  /** Converts the quote HTML to plain text. */
  toText: (html: string) => string;
}

const FOLLOW_UPS = [1, 3, 7];

/** The full compose request that holds the box's text: for "open in full panel" and for undo or a failed send. */
export function reopenRequest(x: Omit<QuickInput, "when" | "toText">): ComposeRequest {
  const r = quickRecipients(x.source, x.account.email)[x.mode === "replyAll" ? "all" : "reply"];
  const restore: Restore & { followUpDays: number; sig: boolean; identityId?: string } = {
    html: textAsHtml(x.text.replace(/\s+$/, "")),
    attachments: [],
    priority: "",
    readReceipt: x.settings.readReceiptDefault,
    dsn: x.settings.dsnDefault,
    fwdKeep: [],
    followUpDays: FOLLOW_UPS.includes(x.settings.followUpDefault) ? x.settings.followUpDefault : 0,
    sig: !!replySignature(x.ids),
    ...(x.ids.identity ? { identityId: x.ids.identity.id } : {}),
  };
  return {
    mode: x.mode,
    accId: x.account.id,
    source: x.source,
    to: r.to,
    cc: r.cc,
    bcc: [],
    subject: replySubject(x.source.subject ?? ""),
    restore,
  };
}

/** The send body of the reply: the text, the signature when it applies, and the quote; never attachments. */
export function quickSendBody(x: QuickInput): Record<string, unknown> {
  const src = x.source;
  const r = quickRecipients(src, x.account.email)[x.mode === "replyAll" ? "all" : "reply"];
  const typed = x.text.replace(/\s+$/, "");
  const quote = buildQuote("reply", src, x.when);
  const ids = x.ids;
  const { html, text } = assembleBody({
    editorHtml: textAsHtml(typed),
    editorText: typed.trim(),
    style: composeStyle(x.settings.composeFont, x.settings.composeSize),
    signature: replySignature(ids),
    quote,
    quoteText: x.toText(quote),
    sigAboveQuote: ids.prefs.sigAboveQuote,
  });
  const id = ids.identity;
  const bcc: string[] = [];
  for (const a of id?.bcc ?? []) if (!bcc.some((b) => b.toLowerCase() === a.toLowerCase())) bcc.push(a);
  const body: Record<string, unknown> = { to: r.to, cc: r.cc, bcc, subject: replySubject(src.subject ?? ""), html, text };
  const fromName = id?.name?.trim() || x.account.displayName?.trim();
  if (fromName) body.fromName = fromName;
  if (id?.replyTo?.length) body.replyToAddress = id.replyTo;
  if (id?.organization?.trim()) body.organization = id.organization.trim();
  Object.assign(body, threading(src));
  if (src.folder) body.replyTo = { folder: src.folder, uid: src.uid };
  if (FOLLOW_UPS.includes(x.settings.followUpDefault)) body.followUpDays = x.settings.followUpDefault;
  if (x.settings.readReceiptDefault) body.readReceipt = true;
  if (x.settings.dsnDefault) body.dsn = true;
  return body;
}

/** The text area's height for its content: it grows up to 280 px, then scrolls. */
export const MAX_HEIGHT = 280;
export function boxHeight(contentHeight: number, minHeight: number): number {
  return Math.min(MAX_HEIGHT, Math.max(minHeight, contentHeight));
}
