// Files that leave the page, and attachments fetched into it: one wrapper per
// host command (saving, previewing, revealing, handing an invitation to the
// computer's calendar, opening a link outside). Outside the desktop host the
// same calls fall back to what a browser can do: a download link, a new tab,
// a direct request to the service with the session token.

import { accountPath } from "./api";
import { invoke, shellKind } from "./bridge";
import { bytesToBase64, previewType } from "./fileTypes";
import { readText, KEYS } from "./storage";

/** The kinds of whole-message files the host can save. */
export type MailFileKind = "eml" | "zip";

export interface PreviewBytes {
  /** The type the page may give the bytes (see `previewType`). */
  content_type: string;
  base64: string;
}

const inHost = () => shellKind() !== "";

/** The last part of a saved path, for the "saved" message. */
export function fileNameOf(path: string): string {
  return path.split(/[\\/]/).pop() || path;
}

// --- browser fallbacks -------------------------------------------------------------------

function download(blob: Blob, filename: string): string {
  const url = URL.createObjectURL(blob);
  const a = document.createElement("a");
  a.href = url;
  a.download = filename;
  a.rel = "noopener";
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
  return filename;
}

async function serviceBlob(path: string): Promise<Blob> {
  const token = readText(KEYS.webToken, "session");
  if (!token) throw "Oturum yok";
  let res: Response;
  try {
    res = await fetch(path, { headers: { Authorization: `Bearer ${token}` } });
  } catch {
    throw "Sunucuya ulaşılamadı";
  }
  if (!res.ok) throw `Ek indirilemedi (${res.status})`;
  try {
    return await res.blob();
  } catch {
    throw "Ek indirilemedi";
  }
}

const attachmentPath = (account: string, folder: string, uid: number, index: number) =>
  `${accountPath(account)}/attachment?folder=${encodeURIComponent(folder)}&uid=${uid}&index=${index}`;
const mailFilePath = (account: string, folder: string, uid: number, kind: MailFileKind) =>
  kind === "eml"
    ? `${accountPath(account)}/raw?folder=${encodeURIComponent(folder)}&uid=${uid}&download=1`
    : `${accountPath(account)}/attachments-zip?folder=${encodeURIComponent(folder)}&uid=${uid}`;

// --- the commands ----------------------------------------------------------------------------

/** Saves bytes the page holds; the saved path, or null when the user cancelled. */
export function saveBytes(filename: string, bytes: Uint8Array): Promise<string | null> {
  if (!inHost()) return Promise.resolve(download(new Blob([bytes as BlobPart]), filename));
  return invoke<string | null>("save_bytes", { filename, base64: bytesToBase64(bytes) });
}

/** Saves a text (.txt, .ics, .vcf or .csv) as UTF-8. */
export function saveText(filename: string, content: string): Promise<string | null> {
  if (!inHost()) return Promise.resolve(download(new Blob([content], { type: "text/plain;charset=utf-8" }), filename));
  return invoke<string | null>("save_text", { filename, content });
}

/** Saves one attachment of a message straight from the service. */
export async function saveAttachment(account: string, folder: string, uid: number, index: number, filename: string): Promise<string | null> {
  if (!inHost()) return download(await serviceBlob(attachmentPath(account, folder, uid, index)), filename);
  return invoke<string | null>("save_attachment", { account, folder, uid, index, filename });
}

/** Saves a whole message (eml) or all its attachments as one archive (zip). */
export async function saveMailFile(account: string, folder: string, uid: number, kind: MailFileKind, filename: string): Promise<string | null> {
  if (!inHost()) return download(await serviceBlob(mailFilePath(account, folder, uid, kind)), filename);
  return invoke<string | null>("save_mail_file", { account, folder, uid, kind, filename });
}

/** Fetches an attachment into the page for a preview, its type already narrowed by `previewType`. */
export async function previewAttachment(account: string, folder: string, uid: number, index: number): Promise<PreviewBytes> {
  if (!inHost()) {
    const blob = await serviceBlob(attachmentPath(account, folder, uid, index));
    return { content_type: previewType(blob.type), base64: bytesToBase64(new Uint8Array(await blob.arrayBuffer())) };
  }
  const r = await invoke<{ content_type?: unknown; base64?: unknown }>("preview_attachment", { account, folder, uid, index });
  return {
    content_type: previewType(typeof r?.content_type === "string" ? r.content_type : ""),
    base64: typeof r?.base64 === "string" ? r.base64 : "",
  };
}

/** Shows a file saved in this run in the file manager. */
export async function revealFile(path: string): Promise<void> {
  if (!inHost()) return;
  await invoke<null>("reveal_file", { path });
}

/** Hands a calendar file to the computer's calendar program. */
export async function openIcs(content: string): Promise<void> {
  if (!inHost()) {
    download(new Blob([content], { type: "text/calendar;charset=utf-8" }), "davet.ics");
    return;
  }
  await invoke<null>("open_ics", { content });
}

/** Opens a web or mail link outside the program. */
export async function openExternal(url: string): Promise<void> {
  if (!inHost()) {
    window.open(url, "_blank", "noopener,noreferrer");
    return;
  }
  await invoke<null>("open_external", { url });
}
