// The message list's rows: the virtual window over them, paging in as the
// list nears its end, and keeping the keyboard's row in view. Scrolling
// re-renders this part only, and a row only when its own props change; the
// virtualizer moves the rows itself rather than through a render.

import { useCallback, useEffect, useImperativeHandle, useLayoutEffect, useRef, type Ref, type RefObject } from "react";
import { useVirtualizer } from "@tanstack/react-virtual";
import { markAfterFrame, markNow } from "../core/marks";
import type { Account } from "../core/shell";
import type { RowContext } from "./extensions";
import type { Row } from "./listModel";
import type { Source } from "./listSources";
import { MessageRow, type RowHandlers } from "./MessageRow";
import type { SentState } from "./deliveryModel";

const NEAR_END = 400;
const AUTO_FILL_LIMIT = 5;

/** How every row is shown, beside its own data. */
export interface RowLook {
  sentLike: boolean;
  lite: boolean;
  /** The words to mark (a search's). */
  search: string;
  selectedKey: string | null;
  checked: ReadonlySet<string>;
  sentStates: Map<number, SentState> | null;
  /** The folder tag of a row in a whole-mailbox search, or null. */
  folderTag: ((r: Row) => string) | null;
  /** The account tag of a row in all inboxes, or null. */
  accountOf: ((r: Row) => Account | null) | null;
  accountLabel: Map<string, string>;
  now: Date;
  ctx: RowContext;
  on: RowHandlers;
  /** What the rows' added parts read besides the row (a new folder list redraws them). */
  folders: unknown;
}

export interface ListRowsHandle {
  scrollToIndex: (i: number) => void;
}

interface Props {
  scrollRef: RefObject<HTMLDivElement | null>;
  rows: Row[];
  estimate: number;
  look: RowLook;
  /** The source's next pages, when the list pages in as it scrolls. */
  paging: Source | null;
  /** Another folder or tab starts the automatic filling afresh. */
  fillKey: string;
  handle: Ref<ListRowsHandle>;
}

export function ListRows({ scrollRef, rows, estimate, look, paging, fillKey, handle }: Props) {
  // The scroll box stands already (it held the loading rows): its size lets the first render draw the rows it shows.
  const box = useRef<{ width: number; height: number } | null>(null);
  if (!box.current && scrollRef.current) box.current = { width: scrollRef.current.clientWidth, height: scrollRef.current.clientHeight };
  const virt = useVirtualizer({
    count: rows.length,
    getScrollElement: () => scrollRef.current,
    initialRect: box.current ?? undefined,
    initialOffset: () => scrollRef.current?.scrollTop ?? 0,
    estimateSize: () => estimate,
    overscan: 5,
    getItemKey: (i) => rows[i]?.key ?? i,
    directDomUpdates: true,
  });
  useImperativeHandle(handle, () => ({ scrollToIndex: (i) => virt.scrollToIndex(i, { align: "auto" }) }), [virt]);

  useLayoutEffect(() => {
    markNow("orvane-list-rows");
    markAfterFrame("orvane-first-row");
  }, []);

  // The next page when the list is within 400 px of its end.
  const pagingRef = useRef(paging);
  pagingRef.current = paging;
  const maybeFetchNext = useCallback(() => {
    const el = scrollRef.current;
    const src = pagingRef.current;
    if (!el || !src || !src.hasNext || src.fetchingNext) return;
    if (el.scrollHeight - el.scrollTop - el.clientHeight < NEAR_END) src.fetchNext();
  }, [scrollRef]);
  useEffect(() => {
    const el = scrollRef.current;
    if (!el) return;
    el.addEventListener("scroll", maybeFetchNext, { passive: true });
    return () => el.removeEventListener("scroll", maybeFetchNext);
  }, [scrollRef, maybeFetchNext]);

  // Fill a viewport that is not yet taller than its content by 400 px, at most five times in a row.
  const autoFill = useRef({ count: 0, height: 0 });
  useEffect(() => {
    autoFill.current = { count: 0, height: 0 };
  }, [fillKey]);
  useLayoutEffect(() => {
    const el = scrollRef.current;
    if (!el || !paging || !paging.hasNext || paging.fetchingNext || paging.loading) return;
    const h = virt.getTotalSize();
    if (h > autoFill.current.height) autoFill.current = { count: 0, height: h };
    if (h > el.clientHeight + NEAR_END || autoFill.current.count >= AUTO_FILL_LIMIT) return;
    autoFill.current.count++;
    paging.fetchNext();
  });

  const l = look;
  return (
    <div role="rowgroup" ref={virt.containerRef} style={{ position: "relative" }}>
      {virt.getVirtualItems().map((v) => {
        const r = rows[v.index];
        return (
          <MessageRow
            key={v.key}
            row={r}
            index={v.index}
            measure={virt.measureElement}
            sentLike={l.sentLike}
            lite={l.lite}
            search={l.search}
            folderTag={l.folderTag ? l.folderTag(r) : null}
            selected={r.key === l.selectedKey}
            checked={l.checked.has(r.key)}
            sentState={l.sentStates?.get(r.item.uid)}
            account={l.accountOf ? l.accountOf(r) : null}
            accountLabel={l.accountLabel}
            now={l.now}
            ctx={l.ctx}
            on={l.on}
            folders={l.folders}
          />
        );
      })}
    </div>
  );
}
