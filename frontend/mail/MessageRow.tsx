// One row of the message list: the avatar (also the row's check box), the
// person, date and conversation count, the subject with what other parts put
// before it, the preview, the tags and the hover buttons.

import { memo, useMemo, type DragEvent, type MouseEvent } from "react";
import { formatListDate, getDatePrefs } from "../core/datetime";
import { currentLanguage, t } from "../core/i18n";
import type { Account } from "../core/shell";
import { Avatar } from "./avatar";
import type { SentState } from "./deliveryModel";
import { mailExtensions, type RowContext } from "./extensions";
import { looksUnread, type Row } from "./listModel";
import { Marked, personOf, RowAction } from "./listParts";
import { SentTag } from "./SentTag";

export interface RowHandlers {
  dragStart: (e: DragEvent, r: Row) => void;
  click: (e: MouseEvent, index: number) => void;
  double: (r: Row) => void;
  context: (e: MouseEvent, r: Row) => void;
  toggleCheck: (r: Row) => void;
  toggleThread: (key: string) => void;
  archive: (r: Row) => void;
  remove: (r: Row) => void;
  flag: (r: Row, on: boolean) => void;
  seen: (r: Row, on: boolean) => void;
}

interface Props {
  row: Row;
  index: number;
  /** Measures the row; the virtual list places it. */
  measure: (el: HTMLElement | null) => void;
  /** Sent and drafts folders show the recipients instead of the sender. */
  sentLike: boolean;
  lite: boolean;
  /** The words to mark (a search's). */
  search: string;
  /** The row's folder, shown as a tag in a whole-mailbox search. */
  folderTag: string | null;
  selected: boolean;
  checked: boolean;
  /** The delivery state of a row of the sent folder. */
  sentState?: SentState;
  /** The row's account, shown as a tag in all inboxes. */
  account: Account | null;
  accountLabel: Map<string, string>;
  now: Date;
  ctx: RowContext;
  on: RowHandlers;
  /** What the added row parts read besides the row (the folder list): a new one redraws the row. */
  folders?: unknown;
}

/** A row redraws only when one of its props changes: scrolling adds rows without redrawing the others. */
export const MessageRow = memo(function MessageRow({ row: r, index, measure, sentLike, lite, search, folderTag, selected, checked, sentState, account, accountLabel, now, ctx, on }: Props) {
  const person = personOf(r.item, sentLike);
  const unread = looksUnread(r);
  // A redraw for the selection or a check keeps the date's text.
  const prefs = getDatePrefs();
  const lang = currentLanguage();
  const date = useMemo(() => (r.item.date ? formatListDate(new Date(r.item.date), now, prefs, lang) : ""), [r.item.date, now, prefs, lang]);
  return (
    <div
      data-index={index}
      ref={measure}
      className={`row${unread ? " unread" : ""}${selected ? " selected" : ""}${checked ? " checked" : ""}${r.child ? " child" : ""}`}
      style={{ position: "absolute", top: 0, left: 0, right: 0 }}
      role="row"
      aria-selected={selected}
      data-key={r.key}
      data-uid={r.item.uid}
      draggable
      onDragStart={(e) => on.dragStart(e, r)}
      onClick={(e) => on.click(e, index)}
      onDoubleClick={() => on.double(r)}
      onContextMenu={(e) => on.context(e, r)}
    >
      <div className="row-check" role="gridcell">
        <Avatar
          name={person.name}
          address={person.address}
          size={lite ? 24 : 34}
          checked={checked}
          label={person.text}
          onClick={(e) => {
            e.stopPropagation();
            on.toggleCheck(r);
          }}
        />
      </div>
      <div className="row-main" role="gridcell">
        <div className="row-line1">
          {unread && <span className="sr-only">{t("Okunmadı")}, </span>}
          <span className="row-person">
            <Marked text={person.text} q={search} />
          </span>
          {r.head && (
            <button
              type="button"
              className="thread-count"
              title={r.head.open ? t("Konuşmayı daralt") : t("Konuşmadaki {n} postayı göster", { n: r.head.count })}
              aria-label={r.head.open ? t("Konuşma, {n} posta, açık", { n: r.head.count }) : t("Konuşma, {n} posta, kapalı", { n: r.head.count })}
              onClick={(e) => {
                e.stopPropagation();
                on.toggleThread(r.head!.key);
              }}
            >
              {r.head.count}
            </button>
          )}
          <span className="row-date">{date}</span>
        </div>
        <div className="row-subject">
          {mailExtensions.rowPartsOf("subject", r, ctx)}
          <Marked text={r.item.subject || t("(konu yok)")} q={search} />
        </div>
        {!lite && r.item.preview && (
          <div className="row-preview">
            <Marked text={r.item.preview} q={search} />
          </div>
        )}
        <div className="row-tags">
          {folderTag !== null && <span className="tag folder-tag">{t("Klasör: {x}", { x: folderTag })}</span>}
          {account && (
            <span className="tag account-tag" title={t("Hesap: {x}", { x: account.email })}>
              {accountLabel.get(account.email)}
            </span>
          )}
          {mailExtensions.rowPartsOf("tags", r, ctx)}
          {r.item.hasAttachments && <span className="tag">{t("Ek")}</span>}
          {r.item.answered && <span className="tag">{t("Yanıtlandı")}</span>}
          {r.item.flagged && <span className="tag star">{t("Yıldızlı")}</span>}
          <SentTag state={sentState} />
        </div>
      </div>
      <div className="row-hover" role="gridcell" onClick={(e) => e.stopPropagation()}>
        <RowAction label={t("Arşivle")} glyph="▣" run={() => on.archive(r)} />
        <RowAction label={t("Sil")} glyph="✕" run={() => on.remove(r)} />
        {mailExtensions.rowPartsOf("buttons", r, ctx)}
        <RowAction
          label={r.item.flagged ? t("Yıldızı kaldır") : t("Yıldızla")}
          glyph={r.item.flagged ? "★" : "☆"}
          run={() => on.flag(r, !r.item.flagged)}
        />
        <RowAction
          label={r.item.seen ? t("Okunmadı işaretle") : t("Okundu işaretle")}
          glyph={r.item.seen ? "○" : "●"}
          run={() => on.seen(r, !r.item.seen)}
        />
      </div>
    </div>
  );
});
