// Opening a link from a message body: mail links start a new message, web
// links open in the default browser after the user confirmed the address,
// anything else is refused.

import { openExternal } from "../core/files";
import { t } from "../core/i18n";
import type { ComposeInit } from "../core/openers";
import { confirmDialog, copyText, toast } from "../core/ui";
import { createElement } from "react";

export { copyText };

export async function openBodyLink(href: string, _text: string, openCompose: (init: ComposeInit) => void): Promise<void> {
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
    openCompose({ to: to ? to.split(",").map((x) => x.trim()).filter(Boolean) : [] });
    return;
  }
  if (url.protocol !== "http:" && url.protocol !== "https:") {
    toast.error(t("Bu bağlantı türü açılamaz"));
    return;
  }
  const answer = await confirmDialog({
    title: t("Bağlantı açılsın mı?"),
    text: createElement(
      "div",
      { className: "link-confirm" },
      createElement("p", null, t("Varsayılan tarayıcınızda şu adres açılacak:")),
      createElement("p", null, createElement("strong", null, url.host)),
      createElement("p", { className: "link-full" }, url.href),
    ),
    confirmLabel: t("Aç"),
    extra: { label: t("Kopyala"), value: "copy" },
  });
  if (answer === "copy") {
    toast.ok((await copyText(url.href)) ? t("Kopyalandı") : t("Kopyalanamadı"), { ms: 1500 });
    return;
  }
  if (answer !== true) return;
  try {
    await openExternal(url.href);
  } catch (e) {
    toast.error(String(e));
  }
}
