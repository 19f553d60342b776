// The mail screen's live side: the host's live channel and the polling
// watcher, clicks on notifications, and the unread total for the title, the
// tray and the badge.

import { useEffect, useMemo, useRef } from "react";
import { useQueries } from "@tanstack/react-query";
import { get, queryString } from "../core/api";
import { announceUnread } from "../core/badge";
import { invoke, listen } from "../core/bridge";
import { listQueryFilter, type FolderRecord } from "../core/listCache";
import { t } from "../core/i18n";
import { notify, onNotificationOpen } from "../core/notify";
import { qk, queryClient } from "../core/query";
import { getSettings, subscribeSettings, useSettings } from "../core/settings";
import { folderPath, type Account, type Shell } from "../core/shell";
import { announce } from "../core/ui";
import type { Folder } from "./folders";
import { clickPlan, MailWatcher, readUidMemory, writeUidMemory, type InboxPage } from "./live";
import { accPath, foldersQuery, vipEntries, vipQuery } from "./queries";

const VIP_FRESH_MS = 60000;

/** Registers the `live-mail` listener, then starts the channel; the returned function undoes both. */
export function subscribeLive(onEvent: (payload: unknown) => void): () => void {
  let gone = false;
  let stop: (() => void) | null = null;
  listen("live-mail", (e) => onEvent(e.payload))
    .then((un) => {
      if (gone) return un();
      stop = un;
      invoke("live_start").catch(() => {
        /* polling stays the only source */
      });
    })
    .catch(() => {});
  return () => {
    gone = true;
    if (!stop) return;
    stop();
    invoke("live_stop").catch(() => {});
  };
}

/** The sum of the unread counts of the inbox-role folders. */
export function inboxUnread(folders: unknown): number {
  if (!Array.isArray(folders)) return 0;
  let n = 0;
  for (const f of folders as Folder[]) if (f?.role === "inbox" && typeof f.unread === "number" && f.unread > 0) n += f.unread;
  return n;
}

function watcherDeps(shellRef: { current: Shell }) {
  return {
    fetchInbox: (account: string) =>
      get<InboxPage>(`${accPath(account)}/messages${queryString({ folder: "inbox" })}`, { timeoutMs: 60000 }),
    fetchVip: async (account: string) => {
      return vipEntries(await queryClient.fetchQuery({ ...vipQuery(account), staleTime: VIP_FRESH_MS }));
    },
    notify,
    newMail: (account: string, fresh: number) => {
      if (shellRef.current.acc?.id === account) void queryClient.invalidateQueries(listQueryFilter(queryClient, account, "inbox"));
      // Said by screen readers, politely, for the account on screen.
      if (fresh > 0 && shellRef.current.acc?.id === account) announce(fresh === 1 ? t("Yeni posta geldi") : t("{n} yeni posta geldi", { n: fresh }));
      void queryClient.invalidateQueries({ queryKey: ["unified"] });
      void queryClient.invalidateQueries({ queryKey: qk.folders(account) });
    },
    quarantineChanged: (account: string) => void queryClient.invalidateQueries({ queryKey: [...qk.account(account), "quarantine"] }),
    settings: () => {
      const s = getSettings();
      return { notifications: s.notifications !== false, notifyPreview: s.notifyPreview !== false, pollSeconds: Number(s.pollSeconds) || 60 };
    },
    viewingQuarantine: (account: string) => {
      const sh = shellRef.current;
      return sh.acc?.id === account && sh.view.kind === "quarantine" && document.hasFocus();
    },
    readMemory: readUidMemory,
    writeMemory: writeUidMemory,
  };
}

export function useLiveMail(shell: Shell): void {
  const shellRef = useRef(shell);
  shellRef.current = shell;
  const watcher = useMemo(() => new MailWatcher(watcherDeps(shellRef)), []);

  // The watcher and the live subscription live as long as the screen.
  useEffect(() => {
    const stopLive = subscribeLive((p) => watcher.liveEvent(p));
    const stopSettings = subscribeSettings(() => watcher.settingsChanged());
    return () => {
      stopLive();
      stopSettings();
      watcher.stop();
    };
  }, [watcher]);

  const accountsKey = JSON.stringify(shell.accounts.map((a) => [a.id, a.email, !!a.needsReauth, !!a.vipOnly]));
  useEffect(() => {
    watcher.setAccounts(shellRef.current.accounts);
  }, [watcher, accountsKey]);

  // A click on a notification opens its account, folder and message.
  useEffect(
    () =>
      onNotificationOpen((target) => {
        const sh = shellRef.current;
        const plan = clickPlan(
          target,
          (id) => sh.accounts.some((a) => a.id === id),
          (id, role) => folderPath((queryClient.getQueryData<FolderRecord[]>(qk.folders(id)) ?? []) as FolderRecord[], role),
        );
        if (!plan) return;
        if (sh.acc?.id !== plan.account) sh.setAccount(plan.account);
        sh.setView(plan.view);
        sh.setSearch("");
        if (plan.sel) sh.setSel(plan.sel);
      }),
    [],
  );

  useUnreadBadge(shell.accounts);
}

/** Keeps every usable account's folder list loaded and announces the inboxes' unread total. */
function useUnreadBadge(accounts: Account[]): void {
  const s = useSettings();
  const usable = accounts.filter((a) => !a.needsReauth);
  const results = useQueries({ queries: usable.map((a) => foldersQuery(a.id)) });
  const total = results.reduce((n, r) => n + inboxUnread(r.data), 0);
  const badgeOn = s.unreadBadge !== false;
  useEffect(() => {
    void announceUnread(total, badgeOn);
  }, [total, badgeOn]);
}
