// The body a send, a scheduled send or a draft save carries: recipients with their names,
// the identity's sender name, Reply-To, organisation and automatic Bcc, attachments, what
// ties it to the message answered or forwarded, and the message options.

import type { Identity } from "../core/identities";
import { FOLLOW_UP_DAYS, mailbox, threading, type Mode, type Names, type SourceMessage } from "./model";
import type { OwnAttachment } from "./request";
import type { Fields } from "./sendChecks";

export interface SendParts {
  fields: Fields;
  names: Names;
  subject: string;
  html: string;
  text: string;
  identity: Identity | null | undefined;
  /** The account's display name, used when the identity has no name. */
  displayName?: string;
  attachments: OwnAttachment[];
  mode: Mode;
  source?: SourceMessage | null;
  /** Indices of the forwarded message's attachments that go along. */
  fwdKeep: number[];
  original: { folder: string; uid: number } | null;
  priority: "" | "high" | "low";
  readReceipt: boolean;
  followUp: number;
  dsn: boolean;
}

const filled = (list: unknown[] | undefined) => (list ?? []).filter((a): a is string => typeof a === "string" && !!a.trim());

export function sendBody(p: SendParts): Record<string, unknown> {
  const { identity, source: src } = p;
  const allBcc = [...p.fields.bcc];
  for (const a of filled(identity?.bcc)) if (!allBcc.some((x) => x.toLowerCase() === a.trim().toLowerCase())) allBcc.push(a.trim());
  const named = (list: string[]) => list.map((a) => mailbox(a, p.names));
  const body: Record<string, unknown> = { to: named(p.fields.to), cc: named(p.fields.cc), bcc: named(allBcc), subject: p.subject, html: p.html, text: p.text };
  const name = (identity?.name ?? "").trim() || p.displayName?.trim();
  if (name) body.fromName = name;
  const replyTo = filled(identity?.replyTo);
  if (replyTo.length) body.replyToAddress = replyTo;
  if ((identity?.organization ?? "").trim()) body.organization = identity!.organization!.trim();
  if (p.attachments.length) body.attachments = p.attachments.map(({ filename, contentType, content }) => ({ filename, contentType, content }));
  if ((p.mode === "reply" || p.mode === "replyAll") && src) {
    Object.assign(body, threading(src));
    if (src.folder) body.replyTo = { folder: src.folder, uid: src.uid };
  }
  if (p.mode === "forward" && src?.folder) {
    body.forwardFrom = { folder: src.folder, uid: src.uid };
    if (p.fwdKeep.length) body.forwardAttachments = p.fwdKeep;
  }
  if (p.original) body.attachOriginal = { folder: p.original.folder, uid: p.original.uid };
  if (p.priority) body.priority = p.priority;
  if (p.readReceipt) body.readReceipt = true;
  if (FOLLOW_UP_DAYS.includes(p.followUp)) body.followUpDays = p.followUp;
  if (p.dsn) body.dsn = true;
  return body;
}
