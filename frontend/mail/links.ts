// Opening a link from a message body: mail links start a new message, IBAN
// and telephone links copy their value when it is the one the reader sees,
// web links open in the default browser after the user confirmed the address
// (checked against malicious-link lists first), anything else is refused.

import { createElement } from "react";
import { openExternal } from "../core/files";
import { t } from "../core/i18n";
import type { ComposeInit } from "../core/openers";
import { getSettings } from "../core/settings";
import { copyText, toast } from "../core/ui";
import { showDialog } from "./dialogHost";
import { groupIban, isValidIban } from "./iban";
import { checkLink, MismatchDialog, WebLinkDialog, type OpenChoice } from "./LinkDialog";

export { copyText };

/** Copies and says so: "{label} panoya kopyalandı", or "Kopyalanamadı". */
export async function copyLabelled(value: string, label: string): Promise<void> {
  if (await copyText(value)) toast.ok(t("{label} panoya kopyalandı", { label }), { ms: 1500 });
  else toast.error(t("Kopyalanamadı"));
}

/** Copies and says so: "Kopyalandı: {x}" (x cut to 60 characters), or "Kopyalanamadı". */
export async function copyWithToast(value: string): Promise<void> {
  if (await copyText(value)) toast.ok(t("Kopyalandı: {x}", { x: value.length > 60 ? value.slice(0, 60) + "…" : value }), { ms: 2000 });
  else toast.error(t("Kopyalanamadı"));
}

/** Whether an `iban:` or `tel:` link's visible text carries the same value as the link. */
export function sameValue(kind: "iban" | "tel", value: string, text: string): boolean {
  if (kind === "iban") {
    const a = value.toUpperCase().replace(/[^A-Z0-9]/g, "");
    const b = text.toUpperCase().replace(/[^A-Z0-9]/g, "");
    return a === b && isValidIban(a);
  }
  const a = value.replace(/[^+\d]/g, "");
  const b = text.replace(/[^+\d]/g, "");
  return a === b && a.replace(/\D/g, "").length >= 7;
}

/** The value of an `iban:`/`tel:` link: decoded, trimmed, at most 100 characters. */
export function linkValue(href: string): string {
  let v = href.slice(href.indexOf(":") + 1);
  try {
    v = decodeURIComponent(v);
  } catch {
    /* kept as written */
  }
  return v.trim().slice(0, 100);
}

export interface LinkContext {
  account: string;
  openCompose: (init: ComposeInit) => void;
  /** The link's element was drawn so that what the reader sees may not be its text. */
  disguised?: boolean;
}

export async function openBodyLink(href: string, text: string, ctx: LinkContext): Promise<void> {
  const scheme = /^([a-z][a-z0-9+.-]*):/i.exec(href.trim())?.[1]?.toLowerCase() ?? "";
  if (scheme === "iban" || scheme === "tel") return copyLinkValue(scheme, linkValue(href.trim()), text, !!ctx.disguised);
  let url: URL;
  try {
    url = new URL(href);
  } catch {
    toast.error(t("Bu bağlantı türü açılamaz"));
    return;
  }
  if (url.protocol === "mailto:") {
    let to = href.slice(7).split("?")[0];
    try {
      to = decodeURIComponent(to);
    } catch {
      /* kept as written */
    }
    ctx.openCompose({ to: to ? to.split(",").map((x) => x.trim()).filter(Boolean) : [] });
    return;
  }
  if (url.protocol !== "http:" && url.protocol !== "https:") {
    toast.error(t("Bu bağlantı türü açılamaz"));
    return;
  }
  const check = getSettings().linkCheck && ctx.account ? checkLink(ctx.account, url.href) : null;
  const choice = await showDialog<OpenChoice>((close) => createElement(WebLinkDialog, { url, check, close }), "cancel");
  if (choice === "copy") {
    toast.ok((await copyText(url.href)) ? t("Kopyalandı") : t("Kopyalanamadı"), { ms: 1500 });
    return;
  }
  if (choice !== "open") return;
  try {
    await openExternal(url.href);
  } catch (e) {
    toast.error(String(e));
  }
}

async function copyLinkValue(kind: "iban" | "tel", value: string, text: string, disguised: boolean): Promise<void> {
  const shown = kind === "iban" ? groupIban(value.toUpperCase().replace(/[^A-Z0-9]/g, "")) : value;
  if (!disguised && sameValue(kind, value, text)) return copyWithToast(shown);
  const seen = disguised
    ? t("(mailin biçimlendirmesiyle değiştirilmiş — ekranda gördüğünüz değer bu olmayabilir)")
    : text
      ? text.slice(0, 120)
      : t("(boş)");
  const copy = await showDialog<boolean>((close) => createElement(MismatchDialog, { kind, shown: seen, real: value, close }), false);
  if (copy) await copyWithToast(value);
}
