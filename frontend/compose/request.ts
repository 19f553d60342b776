// What opens a compose panel, read from the shapes other screens hand to the
// compose opener (the reading pane's reply and forward, a draft from the
// list, a `mailto:` link), and what a panel gives back to be reopened.

import type { ComposeInit } from "../core/openers";
import { forwardSubject, originalName, type Mode, type SourceMessage } from "./model";

export interface OwnAttachment {
  filename: string;
  contentType: string;
  content: string;
  size: number;
}

export interface Restore {
  html: string;
  attachments: OwnAttachment[];
  priority: "" | "high" | "low";
  readReceipt: boolean;
  dsn: boolean;
  /** Follow-up reminder in days (1, 3 or 7); 0 or absent for none. */
  followUpDays?: number;
  fwdKeep: number[];
  identityId?: string | null;
  /** Whether the signature was on. */
  sig?: boolean;
  remoteOk?: boolean;
  /** Attachments of the continued draft that were still to be loaded when the panel closed. */
  loadAtts?: { folder: string; uid: number; indices: number[] };
}

export interface ComposeRequest {
  mode: Mode;
  accId: string;
  to?: string[];
  cc?: string[];
  bcc?: string[];
  subject?: string;
  bodyText?: string;
  source?: SourceMessage | null;
  draftUid?: number;
  ownDraft?: boolean;
  /**
   * The stored draft the user opened. It stays as it was until the user saves, sends,
   * schedules or deletes the message: automatic saves go to a copy of the panel's own.
   */
  openedDraft?: number;
  attachOriginal?: { folder: string; uid: number; name: string; size: number } | null;
  resend?: boolean;
  showRemote?: boolean;
  restore?: Restore;
  /** Files the new message starts with (a mail file forwarded as an attachment). */
  attachments?: OwnAttachment[];
  /** The follow-up reminder it starts with, instead of the default setting. */
  followUpDays?: number;
}

const list = (v: unknown): string[] | undefined => (Array.isArray(v) ? v.filter((x): x is string => typeof x === "string") : undefined);

function detailOf(init: ComposeInit): SourceMessage | null {
  const d = (init.detail ?? init.draft ?? init.source) as SourceMessage | undefined;
  if (!d || typeof d !== "object" || typeof d.uid !== "number") return null;
  const where = init.source as { folder?: string } | undefined;
  return { ...d, folder: d.folder ?? where?.folder };
}

/** A compose request from whatever another screen passed to the opener; null without an account. */
/** The stored drafts a message that was sent, scheduled or deleted leaves behind: its own and the one it was opened from. */
export function supersededDrafts(r: Pick<ComposeRequest, "draftUid" | "openedDraft">): number[] {
  return [...new Set([r.draftUid, r.openedDraft].filter((u): u is number => typeof u === "number" && u > 0))];
}

export function toRequest(init: ComposeInit, fallbackAccount: string | null): ComposeRequest | null {
  if (typeof init.accId === "string" && typeof init.mode === "string" && "restore" in init) return init as unknown as ComposeRequest;
  const accId = typeof init.account === "string" ? init.account : fallbackAccount;
  if (!accId) return null;
  const mode = typeof init.mode === "string" ? init.mode : "new";
  const src = detailOf(init);
  const base = { accId, to: list(init.to), cc: list(init.cc), bcc: list(init.bcc), subject: typeof init.subject === "string" ? init.subject : undefined };
  const bodyText = typeof init.text === "string" ? init.text : typeof init.bodyText === "string" ? init.bodyText : undefined;
  if (mode === "forwardAttachment" && src) {
    const size = src.size ?? (src.attachments ?? []).reduce((n, a) => n + (a.size ?? 0), 0) + (src.html?.length ?? 0);
    return {
      ...base,
      mode: "new",
      subject: forwardSubject(src.subject ?? ""),
      attachOriginal: { folder: src.folder ?? "inbox", uid: src.uid, name: originalName(src.subject ?? ""), size },
    };
  }
  if (mode === "resend" && src) {
    return { ...base, mode: "draft", source: src, resend: true, bcc: (src.bcc ?? []).map((a) => a.address ?? "").filter(Boolean) };
  }
  if (mode === "draft" && src) {
    const uid = typeof init.uid === "number" ? init.uid : src.uid;
    return { ...base, mode: "draft", source: { ...src, folder: src.folder ?? "drafts" }, draftUid: uid, ownDraft: false, openedDraft: uid };
  }
  if ((mode === "reply" || mode === "replyAll" || mode === "forward") && src) return { ...base, mode, source: src };
  const attachments = Array.isArray(init.attachments) ? init.attachments.filter(isOwnAttachment) : [];
  return {
    ...base,
    mode: "new",
    bodyText,
    ...(attachments.length ? { attachments } : {}),
    ...(typeof init.followUpDays === "number" ? { followUpDays: init.followUpDays } : {}),
  };
}

function isOwnAttachment(v: unknown): v is OwnAttachment {
  const a = v as OwnAttachment;
  return !!a && typeof a === "object" && typeof a.filename === "string" && typeof a.contentType === "string" && typeof a.content === "string" && typeof a.size === "number";
}
