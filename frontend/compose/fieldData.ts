// The service data behind the compose fields: hidden suggestions, address and
// subject suggestions, the bounce check, the sending status and the attachment
// limit. Each request keeps its answer for as long as it stays useful.

import { useQuery } from "@tanstack/react-query";
import { useEffect, useRef, useState } from "react";
import { accountPath, get, queryString, request } from "../core/api";
import { t } from "../core/i18n";
import { qk, queryClient } from "../core/query";
import { toast } from "../core/ui";
import { checkAddress } from "./model";
import { readContactsAnswer, readSearchAnswer, readSuggestAnswer, type AddressSuggestion, type SentItem } from "./suggestions";

const MIN = 60000;

export type HiddenKind = "subj" | "addr";

const hiddenKey = (accId: string, kind: HiddenKind) => ["acc", accId, "suggest-hidden", kind] as const;
const suggestKey = (accId: string, q: string) => ["acc", accId, "ab-suggest", q] as const;
const sentSubjectsKey = (accId: string, q: string) => qk.search(accId, "sent-subjects", q);

function readValues(body: unknown): string[] {
  const v = body && typeof body === "object" ? (body as { values?: unknown }).values : null;
  return Array.isArray(v) ? v.filter((x): x is string => typeof x === "string") : [];
}

/** The suggestions of one kind the user hid; empty while unknown or when the request fails. */
export function useHidden(accId: string, kind: HiddenKind): string[] {
  const q = useQuery({
    queryKey: hiddenKey(accId, kind),
    queryFn: async () => readValues(await get(`${accountPath(accId)}/suggest-hidden${queryString({ kind })}`)),
    staleTime: 10 * MIN,
    retry: false,
  });
  return q.data ?? [];
}

// One toast per kind: a second hide replaces the first one's offer to undo.
const hideToasts = new Map<string, number>();

/**
 * Hides a suggestion: the hidden list changes at once, the service is told, and
 * the caches are read again. The toast offers to take it back.
 */
export async function hideSuggestion(accId: string, kind: HiddenKind, value: string): Promise<void> {
  const key = hiddenKey(accId, kind);
  const reread = () => {
    void queryClient.invalidateQueries({ queryKey: key });
    if (kind === "addr") {
      void queryClient.invalidateQueries({ queryKey: ["acc", accId, "ab-suggest"] });
      void queryClient.invalidateQueries({ queryKey: qk.contacts(accId, "").slice(0, 3) });
    }
  };
  queryClient.setQueryData<string[]>(key, (old) => (old?.includes(value) ? old : [...(old ?? []), value]));
  try {
    await request("POST", `${accountPath(accId)}/suggest-hidden`, { kind, value });
  } catch {
    reread();
    toast.error(t("Öneri kaldırılamadı"));
    return;
  }
  reread();
  const toastKey = `sughide-${kind}`;
  const prev = hideToasts.get(toastKey);
  if (prev !== undefined) toast.dismiss(prev);
  const id = toast.ok(t("Öneri kaldırıldı"), {
    ms: 6000,
    action: {
      label: t("Geri al"),
      run: () => {
        queryClient.setQueryData<string[]>(key, (old) => (old ?? []).filter((x) => x !== value));
        void request("DELETE", `${accountPath(accId)}/suggest-hidden${queryString({ kind, value })}`)
          .catch(() => {})
          .finally(reread);
      },
    },
  });
  hideToasts.set(toastKey, id);
}

/**
 * Address suggestions for the typed text: the address book, or, when it cannot
 * answer, the contacts list (whose entries count as recent correspondents).
 */
export async function addressSuggestions(accId: string, q: string): Promise<AddressSuggestion[]> {
  try {
    const body = await queryClient.fetchQuery({
      queryKey: suggestKey(accId, q),
      queryFn: () => get(`${accountPath(accId)}/addressbook/suggest${queryString({ q })}`),
      staleTime: MIN,
      retry: false,
    });
    return readSuggestAnswer(body);
  } catch {
    const body = await queryClient.fetchQuery({
      queryKey: qk.contacts(accId, q),
      queryFn: () => get(`${accountPath(accId)}/contacts${queryString({ q })}`),
      staleTime: 5 * MIN,
      retry: false,
    });
    return readContactsAnswer(body);
  }
}

/** Sent messages whose subject matches the text (kept five minutes, never retried). */
export async function sentSubjects(accId: string, q: string): Promise<SentItem[]> {
  const body = await queryClient.fetchQuery({
    queryKey: sentSubjectsKey(accId, q),
    queryFn: () => get(`${accountPath(accId)}/search${queryString({ folder: "sent", scope: "subject", q })}`, { timeoutMs: 20000 }),
    staleTime: 5 * MIN,
    retry: false,
  });
  return readSearchAnswer(body);
}

/** Whether the account may send at the moment (unknown counts as allowed). */
export function useSendingSuspended(accId: string): boolean {
  const q = useQuery({
    queryKey: qk.sending(accId),
    queryFn: () => get<{ suspended?: { email?: unknown; domain?: unknown } }>(`${accountPath(accId)}/sending-status`),
    staleTime: MIN,
    retry: false,
  });
  const s = q.data?.suspended;
  return !!(s && (s.email || s.domain));
}

/** The attachment limit in MB: the service's web-mail setting once known, else 25. */
export function useAttachmentLimitMb(): number {
  const q = useQuery({
    queryKey: qk.designDefault(),
    queryFn: () => get<{ genel?: { varsayilan_tasarim?: unknown; ek_en_buyuk_mb?: unknown } }>("/v1/webmail/config"),
  });
  const mb = (q.data as { genel?: { ek_en_buyuk_mb?: unknown } } | undefined)?.genel?.ek_en_buyuk_mb;
  return typeof mb === "number" && Number.isFinite(mb) && mb > 0 ? mb : 25;
}

const BACKGROUND_MAX = 100;
const AT_SEND_MAX = 10;

async function suppressionCheck(accId: string, recipients: string[]): Promise<Array<{ address: string; reason: string }>> {
  const r = await request<{ suppressed?: unknown }>("POST", `${accountPath(accId)}/suppression-check`, { recipients });
  const list = Array.isArray(r?.suppressed) ? r.suppressed : [];
  return list
    .filter((x): x is { address: string; reason?: unknown } => !!x && typeof x === "object" && typeof (x as { address?: unknown }).address === "string")
    .map((x) => ({ address: x.address, reason: typeof x.reason === "string" ? x.reason : "" }));
}

export interface BounceCheck {
  /** Known bouncing addresses (lower case) and their reasons. */
  bounced: ReadonlyMap<string, string>;
  /** Checks the recipients the background check has not covered (at most 10); returns every bouncing one. */
  atSend: (all: string[]) => Promise<Array<{ address: string; reason: string }>>;
}

/** Recipients known to bounce: checked half a second after the valid recipients change. */
export function useBounceCheck(accId: string, recipients: string[]): BounceCheck {
  const [bounced, setBounced] = useState<ReadonlyMap<string, string>>(new Map());
  const covered = useRef(new Set<string>());
  const known = useRef(new Map<string, string>());
  const acc = useRef(accId);
  if (acc.current !== accId) {
    acc.current = accId;
    covered.current = new Set();
    known.current = new Map();
  }
  const valid = recipients.filter((a) => checkAddress(a)?.severity !== "bad");
  const key = valid.join("\n");

  const record = (asked: string[], found: Array<{ address: string; reason: string }>) => {
    for (const a of asked) covered.current.add(a.toLowerCase());
    for (const f of found) known.current.set(f.address.toLowerCase(), f.reason);
    setBounced(new Map(known.current));
  };

  useEffect(() => {
    if (!valid.length) {
      if (known.current.size !== bounced.size) setBounced(new Map(known.current));
      return;
    }
    const forAcc = accId;
    const h = setTimeout(() => {
      const asked = valid.slice(0, BACKGROUND_MAX);
      suppressionCheck(forAcc, asked)
        .then((found) => acc.current === forAcc && record(asked, found))
        .catch(() => {});
    }, 500);
    return () => clearTimeout(h);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key, accId]);

  const atSend = async (all: string[]) => {
    const forAcc = accId;
    const open = all.filter((a) => !covered.current.has(a.toLowerCase())).slice(0, AT_SEND_MAX);
    if (open.length) {
      try {
        const found = await suppressionCheck(forAcc, open);
        if (acc.current === forAcc) record(open, found);
      } catch {
        // a failed check counts as no bounce
      }
    }
    const out: Array<{ address: string; reason: string }> = [];
    for (const a of all) {
      const reason = known.current.get(a.toLowerCase());
      if (reason !== undefined) out.push({ address: a, reason });
    }
    return out;
  };

  return { bounced, atSend };
}
