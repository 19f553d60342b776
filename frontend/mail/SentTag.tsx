// The delivery state tags of the sent folder's rows: one batched request for
// the rows of the last 31 days, kept while the next answer loads.

import { keepPreviousData, useQuery } from "@tanstack/react-query";
import { useMemo } from "react";
import { request } from "../core/api";
import { formatListDate } from "../core/datetime";
import { qk } from "../core/query";
import { normaliseStates, stateTag, statusItems, type SentState } from "./deliveryModel";
import type { Row } from "./listModel";
import { accPath } from "./queries";
import "./delivery.css";

export function useSentStates(account: string, rows: readonly Row[], enabled: boolean): Map<number, SentState> {
  const items = useMemo(() => (enabled ? statusItems(rows, Date.now()) : []), [rows, enabled]);
  const uids = items.map((i) => i.uid).join(",");
  const q = useQuery({
    queryKey: qk.sentStatus(account, uids),
    queryFn: () => request<unknown>("POST", `${accPath(account)}/sent-status`, { items }, { timeoutMs: 60000 }),
    enabled: enabled && !!account && items.length > 0,
    staleTime: 60000,
    refetchInterval: 120000,
    placeholderData: keepPreviousData,
    retry: false,
  });
  return useMemo(() => normaliseStates(q.data), [q.data]);
}

export function SentTag({ state }: { state: SentState | undefined }) {
  if (!state) return null;
  const tag = stateTag(state, (ms) => formatListDate(new Date(ms), new Date()));
  if (!tag) return null;
  return (
    <span className={`tag dlv-${tag.tone}`} title={tag.tooltip} data-delivery={state.state}>
      {tag.text}
    </span>
  );
}
