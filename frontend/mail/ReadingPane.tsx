// The reading pane: the selected message's header, conversation, banners
// and body (in an isolated frame), with the toolbar and menus that reach
// every action of the message. It also serves the message window.

import { Fragment, lazy, Suspense, useCallback, useEffect, useMemo, useState } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { ApiError, errorText, request } from "../core/api";
import { loadOrganizer } from "../core/areas";
import { formatDate, formatTime } from "../core/datetime";
import { openExternal, saveMailFile } from "../core/files";
import { t } from "../core/i18n";
import { qk } from "../core/query";
import type { MessageRef } from "../core/role";
import { updateSettings, useSettings } from "../core/settings";
import { useShell } from "../core/shell";
import { confirmDialog, openMenu, Spinner, toast, useNarrower, type MenuItem } from "../core/ui";
import { openMessageWindow } from "../core/windows";
import { actionsFor } from "./actions";
import { Attachments, showSaved } from "./Attachments";
import { Avatar } from "./avatar";
import { BodyFrame } from "./BodyFrame";
import { remoteImagesAllowed, scrubBody, withTrustedSender } from "./bodyFrame";
import { mailExtensions, type PaneContext, type PaneSlot } from "./extensions";
import { messageToolItems } from "./adminTools";
import { findFolder, folderLabel, isRole, sameFolder, type Folder } from "./folders";
import { DeliveryPanel, deliveryPanelShown, toggleDeliveryPanel } from "./DeliveryPanel";
import { DeliveryReportCard, showsReport } from "./DeliveryReportCard";
import { InspectChips } from "./InspectChips";
import { InviteCard } from "./InviteCard";
import { openBodyLink } from "./links";
import { listBridge } from "./listBridge";
import { rowKey, type Address } from "./listModel";
import { AttachedMessages, BodyCutNote } from "./MessageParts";
import { openMovePicker } from "./MovePicker";
import { showSource } from "./SourceDialog";
import { emlFileName, escapeHtml, fromOutside, printDocument, recipientSummary, unsubscribeTarget } from "./paneModel";
import { usePaneKeys } from "./paneKeys";
import { accPath, messageQuery, threadQuery, type Detail } from "./queries";
import { VcardCards } from "./VcardCards";

// The quick reply box brings the compose rules and the send queue with it, so it loads on first use.
const QuickReply = lazy(() => import("./QuickReply"));
const ContactCard = lazy(() => loadOrganizer().then((m) => ({ default: m.ContactCard })));

/** Messages already marked read on first show, so a later "unread" by the user sticks. */
const markedOnShow = new Set<string>();

export function resetMarkedOnShow(): void {
  markedOnShow.clear();
}

function fullDate(iso: string | undefined): string {
  if (!iso) return "";
  const d = new Date(iso);
  if (Number.isNaN(d.getTime())) return "";
  return `${formatDate(d)} ${formatTime(d)}`;
}

const addrLabel = (a: Address) => (a.name ? `${a.name} <${a.address ?? ""}>` : a.address ?? "");

// --- printing ---------------------------------------------------------------------------------

function printMessage(d: Detail, remote: boolean) {
  const body = d.html ? scrubBody(d.html) : `<pre>${escapeHtml(d.text ?? "")}</pre>`;
  const frame = document.createElement("iframe");
  frame.setAttribute("sandbox", "allow-modals allow-same-origin");
  frame.style.cssText = "position:fixed;width:0;height:0;border:0;left:-10px;top:-10px";
  frame.srcdoc = printDocument(d, { remote, dateText: fullDate(d.date), body });
  frame.onload = () => {
    try {
      frame.contentWindow?.print();
    } catch {
      /* printing refused */
    }
  };
  document.body.appendChild(frame);
  setTimeout(() => frame.remove(), 60000);
}

// --- the pane ----------------------------------------------------------------------------------

export function ReadingPane({ inWindow = false }: { inWindow?: boolean }) {
  const shell = useShell();
  const sel = shell.sel;
  if (!sel) {
    return (
      <div className="pane-state" data-pane="empty">
        <strong>{t("Okumak için bir posta seçin")}</strong>
        <p>{t("Listeden bir postaya tıklayın; ↑ ↓ tuşlarıyla gezinebilirsiniz.")}</p>
      </div>
    );
  }
  return <MessageView key={rowKey(sel.account, sel.folder, sel.uid)} ref0={sel} inWindow={inWindow} />;
}

function MessageView({ ref0, inWindow }: { ref0: MessageRef; inWindow: boolean }) {
  const shell = useShell();
  const qc = useQueryClient();
  const s = useSettings();
  const lite = s.uiMode === "lite";
  const { account, folder, uid } = ref0;
  const acc = shell.accounts.find((a) => a.id === account) ?? shell.acc;
  const own = acc?.email ?? "";
  const q = useQuery(messageQuery(account, folder, uid));
  const d = q.data;
  const folders = (account === shell.acc?.id ? shell.folders : qc.getQueryData<Folder[]>(qk.folders(account)) ?? []) as Folder[];
  const actions = actionsFor(qc, account);
  const inSpam = actions.isRole(folder, "junk");
  const inSent = actions.isRole(folder, "sent");
  const inTrash = actions.isRole(folder, "trash");
  const inDrafts = actions.isRole(folder, "drafts");

  const [allowOnce, setAllowOnce] = useState(false);
  const [details, setDetails] = useState(false);
  const [hovered, setHovered] = useState<string | null>(null);
  const [cardShown, setCardShown] = useState(false);
  const [mdnBusy, setMdnBusy] = useState(false);

  const sender = d?.from?.address ?? null;
  const remote = remoteImagesAllowed({ setting: s.remoteImages, thisMessage: allowOnce, trusted: s.trustedImageSenders, sender, inSpam });

  // First show of an unseen message marks it read, once.
  const key = rowKey(account, folder, uid);
  useEffect(() => {
    if (!d || d.seen || markedOnShow.has(key)) return;
    markedOnShow.add(key);
    void actions.setSeen(folder, [uid], true);
  }, [d, key, actions, folder, uid]);

  const thread = useQuery({ ...threadQuery(account, folder, uid), enabled: !!d });

  const others = useMemo(() => {
    if (!d) return [];
    const all = [d.from, ...(d.to ?? []), ...(d.cc ?? [])].filter((a): a is Address => !!a?.address);
    const set = new Set(all.map((a) => a.address!.toLowerCase()).filter((a) => a !== own.toLowerCase()));
    return [...set].sort().slice(0, 50);
  }, [d, own]);
  const lookup = useQuery({
    queryKey: [...qk.account(account), "ab-lookup", others.join(",")],
    queryFn: () => request<{ found?: Record<string, string> }>("POST", `${accPath(account)}/addressbook/lookup`, { addresses: others }),
    enabled: others.length > 0,
    staleTime: 300000,
    retry: false,
  });
  const known = (addr: string | null | undefined) => !!addr && !!lookup.data?.found?.[addr.toLowerCase()];

  // --- actions -----------------------------------------------------------------------------------

  const leave = useCallback(() => {
    if (!listBridge.moveSelectionAway([key])) shell.setSel(null);
  }, [key, shell]);

  const compose = useCallback(
    (mode: string) => {
      if (!d) return;
      shell.openCompose({ account, mode, source: { folder, uid }, detail: d });
    },
    [d, shell, account, folder, uid],
  );

  const toggleSeen = () => d && void actions.setSeen(folder, [uid], !d.seen);
  const toggleFlag = () => d && void actions.setFlag(folder, [uid], !d.flagged);
  const archive = () => {
    leave();
    void actions.archive(folder, [uid]);
  };
  const remove = () => {
    leave();
    void actions.remove(folder, [uid]);
  };
  const move = (at: HTMLElement) => {
    if (account !== shell.acc?.id) return;
    openMovePicker(at, {
      folders,
      sources: [folder],
      lite,
      exclude: (f) => isRole(folders, folder, "inbox") && f.role === "inbox",
      onPick: (f) => {
        leave();
        void actions.moveTo(folder, [uid], f.path, folderLabel(folders, f.path));
      },
    });
  };

  const spamAsk = async () => {
    if (!d) return;
    let list = inSpam;
    const addr = sender ?? "";
    const box = (label: string) => (
      <label className="check">
        <input type="checkbox" defaultChecked={list} onChange={(e) => (list = e.target.checked)} /> {label}
      </label>
    );
    const ok = inSpam
      ? await confirmDialog({
          title: t("Spam değil"),
          text: (
            <>
              <p>{t("Posta gelen kutusuna taşınır.")}</p>
              {addr && box(t("Göndereni güvenilenlere ekle ({addr})", { addr }))}
            </>
          ),
          confirmLabel: t("Gelen kutusuna taşı"),
        })
      : await confirmDialog({
          title: t("Spam olarak bildir"),
          text: (
            <>
              <p>{t("Posta Spam klasörüne taşınır ve spam filtresinin öğrenmesi için güvenlik ekibimize iletilir.")}</p>
              {addr && box(t("Göndereni de engelle ({addr})", { addr }))}
            </>
          ),
          confirmLabel: t("Bildir"),
          danger: true,
        });
    if (ok !== true) return;
    leave();
    void actions.spam(folder, [uid], inSpam ? "ham" : "spam", !!addr && list);
  };

  const senderList = async (which: "whitelist" | "blacklist") => {
    if (!sender) return;
    try {
      await request("POST", `${accPath(account)}/${which}`, { pattern: sender.toLowerCase() });
      toast.ok(which === "whitelist" ? t("Gönderen güvenilenlere eklendi") : t("Gönderen engellendi"));
      void qc.invalidateQueries({ queryKey: [...qk.account(account), "list2"] });
    } catch (e) {
      toast.error(errorText(e));
    }
  };

  const addContacts = async (people: Address[]) => {
    const list = people.filter((p) => p.address).slice(0, 20);
    let created = 0;
    let lastId: string | null = null;
    try {
      for (const p of list) {
        const r = await request<{ created?: boolean; contact?: { id?: string } }>("POST", `${accPath(account)}/addressbook/contacts/quick`, {
          address: p.address,
          name: p.name ?? "",
        });
        if (r?.created) created++;
        lastId = r?.contact?.id ?? lastId;
      }
    } catch (e) {
      toast.error(errorText(e));
      return;
    } finally {
      void qc.invalidateQueries({ queryKey: [...qk.account(account), "ab-lookup"] });
      void qc.invalidateQueries({ queryKey: [...qk.account(account), "contacts"] });
      void qc.invalidateQueries({ queryKey: qk.addressBook(account) });
    }
    const text = created === 0 ? t("Zaten kişilerinizde") : list.length === 1 ? t("Kişilere eklendi") : t("{n} kişi eklendi", { n: created });
    toast.ok(text, list.length === 1 && lastId ? { action: { label: t("Kişiyi göster"), run: () => shell.setView({ kind: "contacts", contactId: lastId! }) } } : undefined);
  };

  const answerMdn = async (send: boolean) => {
    setMdnBusy(true);
    try {
      await request("POST", `${accPath(account)}/mdn`, { folder, uid, send }, { timeoutMs: 60000 });
      if (send) toast.ok(t("Okundu bilgisi gönderildi"));
    } catch (e) {
      toast.error(errorText(e));
    } finally {
      setMdnBusy(false);
      void qc.invalidateQueries({ queryKey: qk.message(account, folder, uid) });
    }
  };

  const saveEml = async () => {
    if (!d) return;
    const filename = emlFileName(d.subject);
    try {
      showSaved(await saveMailFile(account, folder, uid, "eml", filename), filename);
    } catch (e) {
      toast.error(String(e));
    }
  };

  const unsubscribe = async () => {
    const target = unsubscribeTarget(d?.listUnsubscribe);
    if (!target) return;
    if (target.kind === "mailto") {
      shell.openCompose({ account, to: [target.to], subject: target.subject });
      return;
    }
    const ok = await confirmDialog({ title: t("Abonelikten çıkılsın mı?"), text: target.url, confirmLabel: t("Abonelik sayfasını aç") });
    if (ok === true) void openExternal(target.url).catch((e) => toast.error(String(e)));
  };

  const paneCtx: PaneContext | null = d ? { account, folder, uid, detail: d, inMessageWindow: inWindow, leave } : null;

  const moreMenu = (el: HTMLElement) => {
    if (!d) return;
    const people = [d.from, ...(d.to ?? []), ...(d.cc ?? [])].filter((a): a is Address => !!a?.address && a.address.toLowerCase() !== own.toLowerCase());
    const strangers = people.filter((p) => !known(p.address));
    const items: MenuItem[] = [
      // What a narrow toolbar leaves out comes first.
      ...(narrowBar
        ? [
            { label: t("Tümünü yanıtla"), hint: "Ctrl+Shift+R", onSelect: () => compose("replyAll") },
            { label: inSpam ? t("Spam değil") : t("Spam"), onSelect: () => void spamAsk() },
          ]
        : []),
      { label: d.seen ? t("Okunmadı yap") : t("Okundu yap"), hint: "Ctrl+Q", onSelect: toggleSeen },
      { label: t("Ek olarak ilet"), onSelect: () => compose("forwardAttachment") },
    ];
    if (!inWindow) items.push({ label: t("Yeni pencerede aç"), onSelect: () => void openMessageWindow(ref0) });
    if (inSent) items.push({ label: t("Düzenleyip yeniden gönder"), onSelect: () => compose("resend") });
    if (sender && sender.toLowerCase() !== own.toLowerCase())
      items.push(
        known(sender)
          ? { label: t("Göndereni kişilerde göster"), onSelect: () => shell.setView({ kind: "contacts", contactId: lookup.data?.found?.[sender.toLowerCase()] }) }
          : { label: t("Göndereni kişilere ekle"), onSelect: () => void addContacts([d.from!]) },
      );
    if (strangers.some((p) => p.address !== sender)) items.push({ label: t("Alıcıları kişilere ekle"), onSelect: () => void addContacts(strangers) });
    items.push(
      { label: t("Göndereni güvenilenlere ekle"), disabled: !sender, onSelect: () => void senderList("whitelist") },
      { label: t("Göndereni engelle"), disabled: !sender, onSelect: () => void senderList("blacklist") },
    );
    items.push(...messageToolItems({ account, folder, role: findFolder(shell.folders, folder)?.role, uid, from: d.from, subject: d.subject ?? "" }));
    items.push(...mailExtensions.paneMenuItems(paneCtx!));
    if (inSent) items.push({ label: deliveryPanelShown() ? t("Teslim durumunu gizle") : t("Teslim durumunu göster"), onSelect: toggleDeliveryPanel });
    items.push({ label: t("Kaynağı göster"), onSelect: () => void showSource(account, folder, uid, d.subject ?? "") });
    if (d.listUnsubscribe) items.push({ label: t("Abonelikten çık"), onSelect: () => void unsubscribe() });
    items.push({ label: t("Yazdır"), hint: "Ctrl+P", onSelect: () => printMessage(d, remote) }, { label: t("İndir (.eml)"), onSelect: () => void saveEml() });
    openMenu(el, items, t("Diğer"));
  };

  // A toolbar too narrow for every button (a small window) moves the less-used ones into "Diğer".
  const [barRef, narrowBar] = useNarrower(760);

  usePaneKeys(d ? { compose, print: () => printMessage(d, remote) } : null);

  // --- states --------------------------------------------------------------------------------------

  if (q.isPending) return <Spinner />;
  if (q.error || !d) {
    const gone = q.error instanceof ApiError && q.error.status === 404;
    return (
      <div className="pane-state" role="alert" data-pane="error">
        <strong>{gone ? t("Bu posta artık yok") : t("Posta açılamadı")}</strong>
        <p>{errorText(q.error)}</p>
        <button type="button" onClick={() => shell.setSel(null)}>
          {t("Kapat")}
        </button>
      </div>
    );
  }

  const onLink = (href: string, text: string, disguised?: boolean) =>
    void openBodyLink(href, text, { account, disguised, openCompose: (init) => shell.openCompose({ account, ...init }) });
  const slot = (name: PaneSlot) => mailExtensions.sectionsOf(name, paneCtx!).map((n, i) => <div key={`${name}${i}`}>{n}</div>);
  const inline = (name: PaneSlot) => mailExtensions.sectionsOf(name, paneCtx!).map((n, i) => <Fragment key={`${name}${i}`}>{n}</Fragment>);
  const conv = Array.isArray(thread.data) ? thread.data : [];
  const name = d.from?.name || d.from?.address || t("(gönderen yok)");
  const replyTo = (d.replyTo ?? []).filter((a) => a.address && a.address.toLowerCase() !== (sender ?? "").toLowerCase());
  const showMdn = !!d.readReceiptTo && !d.mdnSent && !inSent;
  const showExternal = s.externalBanner && !inSent && !!sender && fromOutside(sender, own);

  return (
    <article className="message" data-pane="message" data-uid={uid} aria-label={d.subject || t("(konu yok)")}>
      <div className="pane-toolbar" ref={barRef} role="toolbar" aria-label={t("Posta işlemleri")}>
        <button type="button" title={t("Yanıtla ({mod}+R)", { mod: "Ctrl" })} onClick={() => compose("reply")}>
          {t("Yanıtla")}
        </button>
        {!narrowBar && (
          <button type="button" title={t("Tümünü yanıtla ({mod}+Shift+R)", { mod: "Ctrl" })} onClick={() => compose("replyAll")}>
            {t("Tümünü yanıtla")}
          </button>
        )}
        <button type="button" title={t("İlet ({mod}+F)", { mod: "Ctrl" })} onClick={() => compose("forward")}>
          {t("İlet")}
        </button>
        <span className="sep" />
        <button type="button" title={t("Arşivle (E)")} aria-label={t("Arşivle (E)")} onClick={archive} disabled={actions.isRole(folder, "archive")}>
          ▣
        </button>
        <button type="button" title={t("Sil (Del)")} aria-label={t("Sil (Del)")} onClick={remove}>
          ✕
        </button>
        <button
          type="button"
          title={d.seen ? t("Okunmadı yap ({mod}Q)", { mod: "Ctrl+" }) : t("Okundu yap ({mod}Q)", { mod: "Ctrl+" })}
          aria-label={d.seen ? t("Okunmadı yap ({mod}Q)", { mod: "Ctrl+" }) : t("Okundu yap ({mod}Q)", { mod: "Ctrl+" })}
          onClick={toggleSeen}
        >
          {d.seen ? "○" : "●"}
        </button>
        {inline("toolbar")}
        <button type="button" title={t("Taşı")} aria-label={t("Taşı")} disabled={account !== shell.acc?.id} onClick={(e) => move(e.currentTarget)}>
          ⇢
        </button>
        {!narrowBar && (
          <button type="button" onClick={() => void spamAsk()}>
            {inSpam ? t("Spam değil") : t("Spam")}
          </button>
        )}
        <button type="button" title={t("Diğer")} aria-label={t("Diğer")} onClick={(e) => moreMenu(e.currentTarget)}>
          ⋯
        </button>
        {!inWindow && (
          <button type="button" className="pane-close" title={t("Kapat (Esc)")} aria-label={t("Postayı kapat")} onClick={() => shell.setSel(null)}>
            ×
          </button>
        )}
      </div>

      <header className="message-header">
        <h1 className="message-subject">
          {d.priority === "high" && (
            <span className="pill pill-warn" title={t("Yüksek öncelikli")}>
              {t("Yüksek öncelik")}
            </span>
          )}
          {d.priority === "low" && (
            <span className="pill pill-off" title={t("Düşük öncelikli")}>
              {t("Düşük öncelik")}
            </span>
          )}
          <span>{d.subject || t("(konu yok)")}</span>
          <button type="button" className="star" aria-pressed={!!d.flagged} title={d.flagged ? t("Yıldızı kaldır") : t("Yıldızla")} aria-label={d.flagged ? t("Yıldızı kaldır") : t("Yıldızla")} onClick={toggleFlag}>
            {d.flagged ? "★" : "☆"}
          </button>
        </h1>
        {slot("header")}
        <div className="sender">
          <Avatar name={d.from?.name} address={d.from?.address} size={40} />
          <div className="sender-text">
            <div>
              <span className="sender-name" onMouseEnter={() => known(sender) && setCardShown(true)} onMouseLeave={() => setCardShown(false)}>
                <strong>{name}</strong>
                {cardShown && sender && known(sender) && (
                  <Suspense fallback={null}>
                    <ContactCard account={account} id={lookup.data!.found![sender.toLowerCase()]} onOpen={() => shell.setView({ kind: "contacts", contactId: lookup.data?.found?.[sender.toLowerCase()] })} />
                  </Suspense>
                )}
              </span>
              {d.from?.name && d.from.address && <span className="address"> &lt;{d.from.address}&gt;</span>}
              {inline("sender")}
              {sender && sender.toLowerCase() !== own.toLowerCase() && lookup.data && (
                <button
                  type="button"
                  className="link-button"
                  onClick={() => (known(sender) ? shell.setView({ kind: "contacts", contactId: lookup.data?.found?.[sender!.toLowerCase()] }) : void addContacts([d.from!]))}
                >
                  {known(sender) ? t("Kişilerde göster") : t("Kişilere ekle")}
                </button>
              )}
            </div>
            <div className="date">{fullDate(d.date)}</div>
            <button type="button" className="summary" title={t("Ayrıntıları göster")} aria-expanded={details} onClick={() => setDetails((x) => !x)}>
              {t("Kime:")} {recipientSummary(d.to, own)}
              {(d.cc ?? []).length > 0 && (
                <>
                  {" · "}
                  {t("Bilgi:")} {recipientSummary(d.cc, own)}
                </>
              )}
            </button>
          </div>
        </div>
        {details && (
          <dl className="header-details">
            <dt>{t("Kimden")}</dt>
            <dd>{d.from ? addrLabel(d.from) : t("(gönderen yok)")}</dd>
            {replyTo.length > 0 && (
              <>
                <dt>{t("Yanıt adresi")}</dt>
                <dd>{replyTo.map(addrLabel).join(", ")}</dd>
              </>
            )}
            <dt>{t("Kime")}</dt>
            <dd>{(d.to ?? []).map(addrLabel).join(", ") || "—"}</dd>
            {(d.cc ?? []).length > 0 && (
              <>
                <dt>{t("Bilgi")}</dt>
                <dd>{(d.cc ?? []).map(addrLabel).join(", ")}</dd>
              </>
            )}
            <dt>{t("Tarih")}</dt>
            <dd>{fullDate(d.date)}</dd>
            <dt>{t("Konu")}</dt>
            <dd>{d.subject || t("(konu yok)")}</dd>
          </dl>
        )}
      </header>

      {conv.length > 1 && (
        <nav className="conversation" aria-label={t("Konuşma")}>
          {conv.map((c) => {
            const here = c.uid === uid && sameFolder(folders, c.folder, folder);
            const target = c.folder === folder ? folder : c.folder.toLowerCase() === "inbox" ? "inbox" : c.folder;
            return (
              <button
                key={`${c.folder}|${c.uid}`}
                type="button"
                className={here ? "current" : ""}
                aria-current={here || undefined}
                onClick={() => shell.setSel({ account, folder: target, uid: c.uid })}
              >
                <Avatar name={c.from?.name} address={c.from?.address} size={24} />
                <span className="conv-from">{c.from?.name || c.from?.address || t("(gönderen yok)")}</span>
                <span className="conv-preview">{c.preview ?? ""}</span>
                <span className="conv-date">{fullDate(c.date)}</span>
              </button>
            );
          })}
        </nav>
      )}

      <div className="banners">
        {slot("banner")}
        {inSpam && (
          <div className="banner banner-bad" role="note">
            <strong>{t("Bu posta spam klasöründe.")}</strong> {t("Bağlantılara tıklamadan ve ekleri açmadan önce gönderenden emin olun.")}
          </div>
        )}
        {showExternal && (
          <div className="banner banner-warn" role="note">
            <strong>{t("Kuruluşunuz dışından gelen bir posta.")}</strong> {t("Bağlantılara ve eklere dikkat edin.")}
          </div>
        )}
        {showMdn && (
          <div className="banner" role="note" data-banner="mdn">
            <strong>{t("Gönderen okundu bilgisi istiyor.")}</strong>{" "}
            {t("{addr} adresine bu postayı okuduğunuzu bildiren kısa bir yanıt gönderilsin mi?", { addr: d.readReceiptTo ?? "" })}
            <button type="button" disabled={mdnBusy} onClick={() => void answerMdn(true)}>
              {t("Gönder")}
            </button>
            <button type="button" disabled={mdnBusy} onClick={() => void answerMdn(false)}>
              {t("Gönderme")}
            </button>
          </div>
        )}
        {d.hasRemoteContent && !remote && (
          <div className="banner" role="note" data-banner="remote">
            {t("Gizliliğiniz için uzak resimler gösterilmedi.")}
            <button type="button" onClick={() => setAllowOnce(true)}>
              {t("Resimleri göster")}
            </button>
            {!inSpam && sender && (
              <button type="button" onClick={() => updateSettings({ trustedImageSenders: withTrustedSender(s.trustedImageSenders, sender) })}>
                {t("Bu gönderen için hep göster")}
              </button>
            )}
          </div>
        )}
      </div>

      {inSent && <DeliveryPanel ctx={paneCtx!} />}
      {slot("delivery")}
      <InspectChips ctx={paneCtx!} />
      {slot("codes")}
      <DeliveryReportCard ctx={paneCtx!} onLink={onLink} />
      {slot("report")}
      <Attachments ctx={paneCtx!} />
      {slot("attachments")}
      <InviteCard ctx={paneCtx!} />
      {slot("invite")}
      {d.bodyCut && <BodyCutNote onSave={() => void saveEml()} />}
      {/* A delivery report's own body stays behind its card's toggle. */}
      <div className="message-body" hidden={showsReport(d.deliveryReport)}>
        <BodyFrame
          html={d.html}
          text={d.text}
          remote={remote}
          textSize={s.textSize}
          onHover={setHovered}
          onLink={onLink}
        />
      </div>
      <AttachedMessages
        messages={d.attachedMessages}
        remote={remote}
        textSize={s.textSize}
        onHover={setHovered}
        onLink={onLink}
      />
      <VcardCards ctx={paneCtx!} />
      {slot("afterBody")}
      {!inDrafts && !inTrash && slot("quickReply")}
      {!inDrafts && !inTrash && acc?.id === account && (
        <Suspense fallback={null}>
          <QuickReply key={key} account={acc} folder={folder} uid={uid} detail={d} />
        </Suspense>
      )}
      {hovered && <div className="link-hover">{hovered}</div>}
    </article>
  );
}
