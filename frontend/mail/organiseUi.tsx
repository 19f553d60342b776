// Organising mail on the screen: VIP senders, snoozing, muted conversations
// and labels (their own pieces are in labelsUi.tsx). This module plugs menu
// items, row parts, pane sections and keys into the mail screen
// (extensions.ts) when it loads, and renders the dialogs from <OrganiseHost/>.
// The decisions are in organise.ts.

import { useMemo } from "react";
import { useQueries, useQuery, type QueryClient } from "@tanstack/react-query";
import { errorText, get, request } from "../core/api";
import { serverNow } from "../core/clock";
import { formatShortDate, formatTime, getDatePrefs, weekdayShort } from "../core/datetime";
import { t } from "../core/i18n";
import { qk, queryClient } from "../core/query";
import { getSettings } from "../core/settings";
import type { Account } from "../core/shell";
import { openMenu, toast, type MenuItem } from "../core/ui";
import { actionsFor } from "./actions";
import { mailExtensions, type PaneContext, type RowContext } from "./extensions";
import { isSnooze, type Folder } from "./folders";
import { LabelDialogs, openLabelPicker, PaneLabels, RowLabels } from "./labelsUi";
import { listBridge } from "./listBridge";
import type { Row } from "./listModel";
import { isVip, vipMatcher } from "./live";
import { mutedEntryOf, snoozePresets } from "./organise";
import { accPath, mutedQuery, vipEntries, vipQuery } from "./queries";
import "./organise.css";

// --- shared reads -----------------------------------------------------------------------------

function accountOf(id: string): Account | undefined {
  const l = queryClient.getQueryData<Account[]>(qk.accounts());
  return Array.isArray(l) ? l.find((a) => a.id === id) : undefined;
}

function foldersOf(account: string): Folder[] {
  const d = queryClient.getQueryData<unknown>(qk.folders(account));
  return Array.isArray(d) ? (d as Folder[]) : [];
}

const lite = () => getSettings().uiMode === "lite";

// --- VIP ------------------------------------------------------------------------------------------

function useVipList(account: string): string[] {
  const q = useQuery({ ...vipQuery(account), enabled: !!account });
  return useMemo(() => vipEntries(q.data), [q.data]);
}

function VipTag({ account, address }: { account: string; address: string | null | undefined }) {
  const vip = useVipList(account);
  if (!isVip(address, vip)) return null;
  return <span className="tag vip-tag">{t("VIP")}</span>;
}

type VipMatch = (address: string | null | undefined) => boolean;
const VIP_ROWS = "vip";
const dataOf = (rs: { data?: { vip?: string[] } }[]) => rs.map((r) => r.data);

/** The VIP match of every account a list's rows are of: one query each for the whole list, not one per row. */
function useListVip(accounts: readonly string[]): ReadonlyMap<string, VipMatch> {
  const data = useQueries({ queries: accounts.map((a) => ({ ...vipQuery(a), enabled: !!a })), combine: dataOf });
  const key = accounts.join("\n");
  return useMemo(() => new Map(key.split("\n").map((a, i) => [a, vipMatcher(vipEntries(data[i]))])), [key, data]);
}

/** A row's VIP tag, from the list's VIP match. */
function rowVipTag(r: Row, ctx: RowContext) {
  const vip = (ctx.data.get(VIP_ROWS) as ReadonlyMap<string, VipMatch> | undefined)?.get(r.account);
  return vip?.(r.item.from?.address) ? (
    <span key="vip" className="tag vip-tag">
      {t("VIP")}
    </span>
  ) : null;
}

/** Adds an address to the VIP list or takes it off, then reloads the list. */
export async function setVip(qc: QueryClient, account: string, address: string, on: boolean): Promise<void> {
  const a = address.trim().toLowerCase();
  try {
    if (on) await request("POST", `${accPath(account)}/vip`, { address: a });
    else await request("DELETE", `${accPath(account)}/vip?address=${encodeURIComponent(a)}`);
    toast.ok(on ? t("VIP gönderenlere eklendi") : t("VIP'den çıkarıldı"));
  } catch (e) {
    toast.error(errorText(e));
  } finally {
    void qc.invalidateQueries({ queryKey: qk.vip(account) });
  }
}

/** The VIP view's unread count, fetched again whenever the inbox's unread count changes. */
export function useVipUnread(account: string, inboxUnread: number, enabled: boolean): number {
  const vip = useVipList(enabled ? account : "");
  const q = useQuery({
    queryKey: qk.vipUnread(account, inboxUnread),
    queryFn: () => get<{ unread?: number }>(`${accPath(account)}/vip/unread`, { timeoutMs: 60000 }),
    enabled: enabled && !!account && vip.length > 0,
    placeholderData: (prev) => prev,
  });
  return vip.length > 0 && typeof q.data?.unread === "number" ? q.data.unread : 0;
}

// --- snooze ---------------------------------------------------------------------------------------

/** "Pzt 09.03 09:00": the snooze toast's time. */
export function snoozeWhen(at: number): string {
  const d = new Date(at);
  return `${weekdayShort(d)} ${formatShortDate(d)} ${formatTime(d)}`;
}

/** The snooze menu, headed "Şu zamana kadar ertele", with its times as they stand now. */
export function openSnoozeMenu(at: HTMLElement | { x: number; y: number }, run: (until: number) => void): void {
  const items: MenuItem[] = [
    { label: t("Şu zamana kadar ertele"), header: true },
    ...snoozePresets(serverNow(), getDatePrefs().timeZone).map((p) => ({ label: t(p.label), hint: p.hint, onSelect: () => run(p.at) })),
  ];
  openMenu(at, items, t("Ertele"));
}

/** The snooze button of a row and of the pane: the menu, then the selection moves on and the message goes. */
function SnoozeButton({ account, folder, uid, leave }: { account: string; folder: string; uid: number; leave?: () => void }) {
  return (
    <button
      type="button"
      title={t("Ertele")}
      aria-label={t("Ertele")}
      onClick={(e) =>
        openSnoozeMenu(e.currentTarget, (until) => {
          leave?.();
          void actionsFor(queryClient, account).snooze(folder, uid, until, snoozeWhen(until));
        })
      }
    >
      ◔
    </button>
  );
}

// --- mute -----------------------------------------------------------------------------------------

const rulesAllowed = (account: string) => accountOf(account)?.filtersBlocked !== true;

/** Reloads what muting changes: the muted list, the rules, every list of the account and all inboxes. */
function afterMute(qc: QueryClient, account: string) {
  void qc.invalidateQueries({ queryKey: qk.muted(account) });
  void qc.invalidateQueries({ queryKey: qk.filters(account) });
  void qc.invalidateQueries({ queryKey: [...qk.account(account), "list"] });
  void qc.invalidateQueries({ queryKey: [...qk.account(account), "labeled"] });
  void qc.invalidateQueries({ queryKey: qk.starred(account) });
  void qc.invalidateQueries({ queryKey: ["unified"] });
  void qc.invalidateQueries({ queryKey: qk.folders(account) });
}

export async function muteConversation(qc: QueryClient, account: string, folder: string, uid: number, leave?: () => void): Promise<void> {
  try {
    const r = await request<{ moved?: number }>("POST", `${accPath(account)}/mute`, { folder, uid }, { timeoutMs: 90000 });
    const n = typeof r?.moved === "number" ? r.moved : 0;
    if (n > 0 && folder.toLowerCase() === "inbox") leave?.();
    toast.ok(
      n > 0
        ? t("Konuşma sessize alındı; {n} posta Arşiv'e taşındı. Yeni yanıtlar da doğrudan Arşiv'e gidecek.", { n })
        : t("Konuşma sessize alındı. Yeni yanıtlar doğrudan Arşiv'e gidecek."),
    );
  } catch (e) {
    toast.error(errorText(e));
  } finally {
    afterMute(qc, account);
  }
}

export async function unmuteConversation(qc: QueryClient, account: string, name: string): Promise<void> {
  try {
    await request("DELETE", `${accPath(account)}/mute?name=${encodeURIComponent(name)}`, undefined, { timeoutMs: 60000 });
    toast.ok(t("Konuşmanın sesi açıldı; yeni yanıtlar yine gelen kutusuna gelecek."));
  } catch (e) {
    toast.error(errorText(e));
  } finally {
    afterMute(qc, account);
  }
}

function mutedCache(account: string) {
  return queryClient.getQueryData<{ muted?: Array<{ name: string; ids: string[] }>; supported?: boolean }>(qk.muted(account));
}

function MutedBanner({ ctx }: { ctx: PaneContext }) {
  const q = useQuery({ ...mutedQuery(ctx.account), enabled: rulesAllowed(ctx.account) });
  const entry = q.data?.supported === false ? null : mutedEntryOf(ctx.detail, q.data?.muted);
  if (!entry) return null;
  return (
    <div className="banner" role="note" data-banner="muted">
      <strong>{t("Bu konuşma sessizde.")}</strong> {t("Yeni yanıtlar gelen kutusuna düşmez, doğrudan Arşiv'e gider ve bildirim gelmez.")}
      <button type="button" onClick={() => void unmuteConversation(queryClient, ctx.account, entry.name)}>
        {t("Sesini aç")}
      </button>
    </div>
  );
}

/** Whether a row's message may be muted: one message outside Sent and Drafts, rules allowed, muting supported. */
function canMute(account: string, folder: string, draft: boolean): boolean {
  if (lite() || draft || !rulesAllowed(account) || mutedCache(account)?.supported === false) return false;
  const actions = actionsFor(queryClient, account);
  return !actions.isRole(folder, "sent") && !actions.isRole(folder, "drafts");
}

/** The dialogs of labels; it also keeps the active account's muted list and VIP list at hand for the menus. */
export function OrganiseHost({ account }: { account: string }) {
  useQuery({ ...mutedQuery(account), enabled: !!account && !lite() && rulesAllowed(account) });
  useVipList(account);
  return <LabelDialogs />;
}

// --- plugging into the mail screen ----------------------------------------------------------------

const rowTarget = (r: Row) => ({ account: r.account, folder: r.folder, uid: r.item.uid, labels: r.item.labels ?? [] });

/** The label picker for list rows. */
export function labelRows(rows: Row[]): void {
  openLabelPicker(rows.map(rowTarget));
}

const inSnoozeFolder = (account: string, folder: string) => foldersOf(account).some((f) => f.path === folder && isSnooze(f));

function register() {
  mailExtensions.rowMenu((rows) => {
    if (lite() || !rows.length) return [];
    const items: MenuItem[] = [{ label: t("Etiketle…"), hint: "L", onSelect: () => labelRows(rows) }];
    const one = rows.length === 1 ? rows[0] : null;
    if (one && canMute(one.account, one.folder, !!one.item.draft))
      items.push({
        label: t("Konuşmayı sessize al"),
        hint: "M",
        onSelect: () => void muteConversation(queryClient, one.account, one.folder, one.item.uid, () => listBridge.moveSelectionAway([one.key])),
      });
    return items;
  });

  mailExtensions.paneMenu((ctx) => {
    const items: MenuItem[] = [];
    if (!lite()) items.push({ label: t("Etiketle…"), hint: "L", onSelect: () => openLabelPicker([{ account: ctx.account, folder: ctx.folder, uid: ctx.uid, labels: ctx.detail.labels }]) });
    if (canMute(ctx.account, ctx.folder, !!ctx.detail.draft)) {
      const entry = mutedEntryOf(ctx.detail, mutedCache(ctx.account)?.muted);
      items.push(
        entry
          ? { label: t("Konuşmanın sesini aç"), onSelect: () => void unmuteConversation(queryClient, ctx.account, entry.name) }
          : { label: t("Konuşmayı sessize al"), hint: "M", onSelect: () => void muteConversation(queryClient, ctx.account, ctx.folder, ctx.uid, ctx.leave) },
      );
    }
    const sender = ctx.detail.from?.address ?? "";
    const vip = isVip(sender, vipEntries(queryClient.getQueryData(qk.vip(ctx.account))));
    items.push({
      label: vip ? t("VIP'den çıkar") : t("Göndereni VIP yap"),
      disabled: !sender,
      onSelect: () => void setVip(queryClient, ctx.account, sender, !vip),
    });
    return items;
  });

  mailExtensions.rowPart("subject", (r: Row, ctx: RowContext) =>
    r.item.labels?.length && (ctx.virtual !== "all" || r.account === ctx.activeAccount) ? (
      <RowLabels key="labels" account={r.account} ids={r.item.labels} />
    ) : null,
  );
  mailExtensions.rowData(VIP_ROWS, useListVip);
  mailExtensions.rowPart("tags", rowVipTag);
  mailExtensions.rowPart("buttons", (r: Row, ctx: RowContext) =>
    lite() || r.item.draft || inSnoozeFolder(r.account, r.folder) ? null : (
      <SnoozeButton key="snooze" account={r.account} folder={r.folder} uid={r.item.uid} leave={() => ctx.leave([r])} />
    ),
  );

  mailExtensions.listKey(({ key, targets, selected, ctx }) => {
    if (lite()) return false;
    if (key === "l" && targets.length) {
      labelRows(targets);
      return true;
    }
    if (key === "m" && selected && targets.length === 1 && targets[0] === selected && canMute(selected.account, selected.folder, !!selected.item.draft)) {
      void muteConversation(queryClient, selected.account, selected.folder, selected.item.uid, () => ctx.leave([selected]));
      return true;
    }
    return false;
  });

  mailExtensions.section("header", (ctx) => <PaneLabels key="labels" ctx={ctx} />);
  mailExtensions.section("sender", (ctx) => <VipTag key="vip" account={ctx.account} address={ctx.detail.from?.address} />);
  mailExtensions.section("banner", (ctx) => (rulesAllowed(ctx.account) ? <MutedBanner key="muted" ctx={ctx} /> : null));
  mailExtensions.section("toolbar", (ctx) =>
    lite() || ctx.detail.draft || inSnoozeFolder(ctx.account, ctx.folder) ? null : (
      <SnoozeButton key="snooze" account={ctx.account} folder={ctx.folder} uid={ctx.uid} leave={ctx.leave} />
    ),
  );
}

register();
