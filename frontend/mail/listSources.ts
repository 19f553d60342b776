// Where the message list's items come from, one hook per kind of view: a
// folder's pages, all inboxes, the VIP senders' mail, the starred messages,
// the messages of a label and a search.
// Each gives the same shape, so the list need not know which one it shows.

import { useMemo } from "react";
import { useInfiniteQuery, useQuery, type UseInfiniteQueryResult } from "@tanstack/react-query";
import { get, queryString } from "../core/api";
import { qk } from "../core/query";
import { vipMatcher } from "./live";
import { unifiedPage, type Item, type UnifiedParam } from "./listModel";
import { accPath, folderPageFetch, labeledQuery, starredQuery, vipEntries, vipPageFetch, vipQuery, type FolderPage } from "./queries";
import { bodyParams, filtersKey, mainParams, mergeResults, normalizeResult, type SearchArgs } from "./searchModel";

export interface Source {
  items: Item[];
  loading: boolean;
  error: unknown;
  hasNext: boolean;
  fetchingNext: boolean;
  fetchNext: () => void;
  refetch: () => Promise<unknown>;
  lastPage?: FolderPage;
}

const nextCursor = (last: FolderPage) => (typeof last?.nextCursor === "string" && last.nextCursor ? last.nextCursor : undefined);
const pageItems = (pages: FolderPage[] | undefined): Item[] => (pages ?? []).flatMap((p) => (Array.isArray(p?.items) ? p.items : []));

/** The paging parts of a source from its infinite query. */
function paged(q: UseInfiniteQueryResult<unknown>, items: Item[], enabled: boolean): Source {
  return {
    items,
    loading: q.isPending && enabled,
    error: q.error,
    hasNext: !!q.hasNextPage,
    fetchingNext: q.isFetchingNextPage,
    fetchNext: () => void q.fetchNextPage(),
    refetch: () => q.refetch(),
  };
}

export function useFolderSource(account: string, folder: string, category: string | null, sort: string | null, enabled: boolean): Source {
  const q = useInfiniteQuery({
    queryKey: qk.list(account, folder, category, sort),
    queryFn: ({ pageParam }) => folderPageFetch(account, folder, category, sort, pageParam),
    initialPageParam: null as string | null,
    getNextPageParam: nextCursor,
    enabled,
  });
  const items = useMemo(() => pageItems(q.data?.pages), [q.data]);
  return { ...paged(q, items, enabled), lastPage: q.data?.pages[q.data.pages.length - 1] };
}

export function useUnifiedSource(ids: string[], enabled: boolean): Source {
  const q = useInfiniteQuery({
    queryKey: qk.unified(ids),
    queryFn: ({ pageParam }) => unifiedPage(ids, pageParam, (acc, cursor) => folderPageFetch(acc, "inbox", null, null, cursor)),
    initialPageParam: { cursors: {}, carry: [] } as UnifiedParam,
    getNextPageParam: (last) => last.next ?? undefined,
    enabled,
  });
  const items = useMemo(() => (q.data?.pages ?? []).flatMap((p) => p.items), [q.data]);
  return paged(q, items, enabled);
}

/**
 * The VIP view: the inbox's mail from VIP senders, loaded by cursor once the
 * VIP list is known; with an empty list there is nothing to load or show.
 */
export function useVipSource(account: string, enabled: boolean): Source {
  const list = useQuery({ ...vipQuery(account), enabled });
  const entries = useMemo(() => vipEntries(list.data), [list.data]);
  const q = useInfiniteQuery({
    queryKey: qk.vipList(account, entries),
    queryFn: ({ pageParam }) => vipPageFetch(account, pageParam),
    initialPageParam: null as string | null,
    getNextPageParam: nextCursor,
    enabled: enabled && entries.length > 0,
  });
  const items = useMemo(() => {
    if (!entries.length) return [];
    const vip = vipMatcher(entries);
    return pageItems(q.data?.pages).filter((m) => vip(m.from?.address));
  }, [q.data, entries]);
  return {
    ...paged(q, items, enabled && entries.length > 0),
    loading: enabled && (list.isPending || (entries.length > 0 && q.isPending)),
    error: list.error ?? q.error,
    refetch: () => Promise.all([list.refetch(), entries.length ? q.refetch() : null]),
  };
}

/** A flat list without pages (starred messages, a label's messages). */
function flat(q: { data?: Item[]; isPending: boolean; error: unknown; refetch: () => Promise<unknown> }, enabled: boolean): Source {
  return {
    items: q.data ?? [],
    loading: q.isPending && enabled,
    error: q.error,
    hasNext: false,
    fetchingNext: false,
    fetchNext: () => {},
    refetch: () => q.refetch(),
  };
}

export function useStarredSource(account: string, enabled: boolean): Source {
  return flat(useQuery({ ...starredQuery(account), enabled }), enabled);
}

export function useLabelSource(account: string, label: string, enabled: boolean): Source {
  return flat(useQuery({ ...labeledQuery(account, label), enabled }), enabled);
}

/** A search's source, with the marks of a partial answer and the body search's state. */
export interface SearchSource extends Source {
  partial: boolean;
  timedOut: boolean;
  bodyRunning: boolean;
  bodyPartial: boolean;
}

/**
 * A search: the main request, and beside it, when `withBody`, the slower body
 * search whose extra hits are merged in (its failure is ignored).
 */
export function useSearchSource(account: string, args: SearchArgs, enabled: boolean, withBody: boolean): SearchSource {
  const key = [args.folder ?? "*", args.q, args.unseen, args.attachments, filtersKey(args.filters, args.q)];
  const main = useQuery({
    queryKey: qk.search(account, ...key),
    queryFn: () => get<unknown>(`${accPath(account)}/search${queryString(mainParams(args))}`, { timeoutMs: 90000 }),
    enabled,
  });
  const body = useQuery({
    queryKey: qk.searchBody(account, ...key),
    queryFn: () => get<unknown>(`${accPath(account)}/search${queryString(bodyParams(args))}`, { timeoutMs: 60000 }),
    enabled: enabled && withBody,
    retry: false,
  });
  const mainResult = useMemo(() => normalizeResult(main.data), [main.data]);
  const bodyResult = useMemo(() => (withBody && body.data && !body.error ? normalizeResult(body.data) : null), [withBody, body.data, body.error]);
  const items = useMemo(
    () => (bodyResult ? mergeResults(mainResult.items, bodyResult.items, args.folder ?? "") : mainResult.items),
    [mainResult, bodyResult, args.folder],
  );
  return {
    items,
    loading: enabled && main.isPending,
    error: main.error,
    hasNext: false,
    fetchingNext: false,
    fetchNext: () => {},
    refetch: () => Promise.all([main.refetch(), withBody ? body.refetch() : null]),
    partial: mainResult.partial,
    timedOut: mainResult.timedOut,
    bodyRunning: enabled && withBody && body.isFetching,
    bodyPartial: !!bodyResult?.partial,
  };
}
