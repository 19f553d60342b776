// Small pieces of the message list: the sort order names, the remembered sort
// capability, the person a row shows, highlighted text and a row's hover button.

import { t } from "../core/i18n";
import { KEYS, readText } from "../core/storage";
import { highlight, type Item } from "./listModel";
import type { SortValue } from "./queries";

const SORT_TEXT: Record<SortValue, string> = {
  date: "Tarih (yeniden eskiye)",
  "date-asc": "Tarih (eskiden yeniye)",
  from: "Gönderen (A → Z)",
  subject: "Konu (A → Z)",
  size: "Boyut (büyükten küçüğe)",
};
export const sortText = (s: SortValue) =>
  ({
    date: t("Tarih (yeniden eskiye)"),
    "date-asc": t("Tarih (eskiden yeniye)"),
    from: t("Gönderen (A → Z)"),
    subject: t("Konu (A → Z)"),
    size: t("Boyut (büyükten küçüğe)"),
  })[s] ?? SORT_TEXT[s];

/** The sort order to ask for: the setting unless the account is known not to sort. */
export function sortCapability(account: string): boolean | null {
  const v = readText(KEYS.sortCapabilityPrefix + account);
  return v === "1" ? true : v === "0" ? false : null;
}

export function personOf(item: Item, sentLike: boolean): { name?: string | null; address?: string | null; text: string } {
  if (sentLike) {
    const to = item.to ?? [];
    const text = to.length ? to.map((a) => a.name || a.address || "").filter(Boolean).join(", ") : "—";
    return { name: to[0]?.name, address: to[0]?.address, text: t("Kime: {x}", { x: text || "—" }) };
  }
  const f = item.from;
  return { name: f?.name, address: f?.address, text: f?.name || f?.address || t("(gönderen yok)") };
}

export function Marked({ text, q }: { text: string; q: string }) {
  if (q.length < 2) return <>{text}</>;
  return (
    <>
      {highlight(text, q).map((p, i) => (p.hit ? <mark key={i}>{p.text}</mark> : <span key={i}>{p.text}</span>))}
    </>
  );
}

/** One of a row's hover buttons: its label is both the tooltip and the spoken name. */
export function RowAction({ label, glyph, run }: { label: string; glyph: string; run: () => void }) {
  return (
    <button type="button" title={label} aria-label={label} onClick={run}>
      {glyph}
    </button>
  );
}
