// One compose panel: recipients as chips, subject, the rich editor with the
// quote below it, attachments, drafts and the send checks.

import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { FilePreview } from "../core/FilePreview";
import { accountPath, errorText, request } from "../core/api";
import { formatDate, formatShortDate, formatTime, weekdayShort } from "../core/datetime";
import { colourEmoji, withEmoji } from "../core/emoji";
import { t } from "../core/i18n";
import { queryClient, qk } from "../core/query";
import { htmlToText, restoreImagesInElement, restoreImagesInText, sanitizeRich } from "../core/safeHtml";
import { getSettings } from "../core/settings";
import { useShell, type Account } from "../core/shell";
import { confirmDialog, toast } from "../core/ui";
import {
  assembleBody,
  closesWithoutAsking,
  composeStyle,
  FOLLOW_UP_DAYS,
  initialFields,
  isEmpty,
  mailbox,
  snapshotKey,
  type DraftShape,
  type Names,
} from "./model";
import { usePanelLink } from "./panelLink";
import { supersededDrafts, type ComposeRequest, type OwnAttachment } from "./request";
import { useAttachmentLimitMb, useBounceCheck, useSendingSuspended } from "./fieldData";
import { RecipientField } from "./RecipientField";
import { SenderFields } from "./SenderFields";
import { currentIdentity, useIdentities } from "./senders";
import { useSignature } from "./useSignature";
import { SignaturePreview } from "./SignaturePreview";
import { PanelHead } from "./PanelHead";
import { ComposeFoot, type Priority } from "./ComposeFoot";
import { useDraftAttachments } from "./useDraftAttachments";
import { useEditorContent } from "./useEditorContent";
import { EditorToolbar } from "./EditorToolbar";
import { templateValues } from "./editorFormat";
import { SubjectField } from "./SubjectField";
import { AttachmentList } from "./AttachmentList";
import { EDGES } from "./panelFrame";
import { usePanelFrame } from "./usePanelFrame";
import { hintLine } from "./suggestions";
import { runSendChecks, type Fields } from "./sendChecks";
import { sendBody as buildSendBody } from "./sendBody";

const AUTOSAVE_MS = 30000;
const AUTOSAVE_MAX_BYTES = 10485760;

const when = (iso: string) => {
  const d = new Date(iso);
  return Number.isNaN(d.getTime()) ? "" : `${formatDate(d)}, ${formatTime(d)}`;
};

export interface PanelRole {
  id: string;
  minimised: boolean;
  setMinimised: (m: boolean) => void;
  offset: number;
  z: number;
  raise: () => void;
  close: () => void;
  reopen: (r: ComposeRequest) => void;
  send: (accId: string, body: Record<string, unknown>, reopen: ComposeRequest) => void;
  /** Main window only: moves the panel into a compose window of its own. */
  popOut?: () => void;
  /** The move to a separate window is under way: no automatic saves meanwhile. */
  moving?: boolean;
  /** The panel fills a compose window: no minimise, no docking. */
  fill?: boolean;
  /** Opens maximised (a message window's panels). */
  startMaximised?: boolean;
}

/** Remote images in the editor still held as placeholders. */
const countBlocked = (el: Element | null) => (el ? el.querySelectorAll("img[data-ov-src], [data-ov-bg]").length : 0);

export function ComposePanel({ req, account: opened, role }: { req: ComposeRequest; account: Account; role: PanelRole }) {
  const init = useMemo(() => initialFields({ ...req, restored: !!req.restore }, opened.email, when), [req, opened.email]);
  const s = getSettings();
  const shell = useShell();
  const [accId, setAccId] = useState(req.accId);
  const accRef = useRef(accId);
  accRef.current = accId;
  const account = shell.accounts.find((a) => a.id === accId) ?? opened;
  const [identityId, setIdentityId] = useState<string | null>(req.restore?.identityId ?? null);
  const ids = useIdentities(accId);
  const identity = currentIdentity(ids.identities, identityId);
  const sig = useSignature(req.mode, req.restore?.sig, ids, identity);
  const suspended = useSendingSuspended(accId);
  const limitMb = useAttachmentLimitMb();
  const style = composeStyle(s.composeFont, s.composeSize);
  const [to, setTo] = useState(init.to);
  const [cc, setCc] = useState(init.cc);
  const [bcc, setBcc] = useState(init.bcc);
  const [names, setNames] = useState<Names>(init.names);
  const addNames = useCallback((n: Record<string, string>) => {
    if (Object.keys(n).length) setNames((old) => ({ ...old, ...n }));
  }, []);
  const [showBcc, setShowBcc] = useState(init.bcc.length > 0);
  const [subject, setSubject] = useState(init.subject);
  const [atts, setAtts] = useState<OwnAttachment[]>(req.restore?.attachments ?? req.attachments ?? []);
  const srcAtts = req.mode === "forward" ? (req.source?.attachments ?? []) : [];
  const [fwdKeep, setFwdKeep] = useState<number[]>(req.restore?.fwdKeep ?? srcAtts.map((a) => a.index));
  const [original, setOriginal] = useState(req.attachOriginal ?? null);
  const [priority, setPriority] = useState<Priority>(req.restore?.priority ?? (req.mode === "draft" ? (req.source?.priority ?? "") : ""));
  const [readReceipt, setReadReceipt] = useState(req.restore?.readReceipt ?? (req.mode === "draft" ? !!req.source?.readReceiptTo : s.readReceiptDefault));
  const [followUp, setFollowUp] = useState<number>(
    req.restore ? (req.restore.followUpDays ?? 0) : req.followUpDays !== undefined ? req.followUpDays : FOLLOW_UP_DAYS.includes(s.followUpDefault) ? s.followUpDefault : 0,
  );
  const [dsn, setDsn] = useState<boolean>(req.restore?.dsn ?? (req.mode === "draft" ? false : !!s.dsnDefault));
  const [savedAt, setSavedAt] = useState<Date | null>(null);
  const editor = useRef<HTMLDivElement>(null);
  const fileInput = useRef<HTMLInputElement>(null);
  const imageInput = useRef<HTMLInputElement>(null);
  const bounce = useBounceCheck(accId, [...to, ...cc, ...bcc]);
  const trustedSender = (s.trustedImageSenders ?? []).includes((req.source?.from?.address ?? "").trim().toLowerCase());
  const remoteStart = !!req.restore?.remoteOk || !!req.showRemote || s.remoteImages || trustedSender;
  const [remoteOk, setRemoteOk] = useState(remoteStart);
  const [quoteRemote, setQuoteRemote] = useState(remoteStart);
  const [blocked, setBlocked] = useState(0);
  const st = useRef({
    draftUid: req.draftUid,
    ownDraft: !!req.ownDraft,
    openedDraft: req.openedDraft,
    savedKey: "",
    saving: false,
    finished: false,
    sending: false,
    backoff: 0,
    until: 0,
  });
  /** The panel as it opened, when that is all it holds (not a panel brought back with work in it). */
  const pristine = useRef<string | null>(null);

  // The editor's starting content: the sanitised HTML, remote images held unless allowed.
  useEffect(() => {
    if (!editor.current) return;
    const html = req.restore?.html ?? init.html;
    editor.current.innerHTML = sanitizeRich(html, { remoteImages: remoteStart });
    setBlocked(countBlocked(editor.current));
    if (init.focus === "body") editor.current.focus();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // A continued draft brings its attachments back as own attachments; a
  // reopened panel brings back those it had not loaded yet.
  const draft = useDraftAttachments(req, setAtts);
  const draftAtts = draft.state;
  const pendingDraftAtts = draft.pending;

  // A panel as it opened counts as saved once all of it is here (a continued
  // draft's attachments too): an unchanged draft is never written again, and an
  // untouched reply, forward or draft is neither saved nor asked about on
  // closing. A panel brought back with earlier work in it has no such start.
  const baselineTaken = useRef(!!req.restore);
  useEffect(() => {
    if (baselineTaken.current || (pendingDraftAtts && !draft.loaded.current)) return;
    baselineTaken.current = true;
    pristine.current = snapshotKey(shape());
    st.current.savedKey = pristine.current;
  });

  const editorHtml = () => restoreImagesInText(editor.current?.innerHTML ?? "");
  const editorText = () => (editor.current?.innerText ?? "").trim();

  const shape = (): DraftShape => ({
    to,
    cc,
    bcc,
    subject,
    html: editor.current?.innerHTML ?? "",
    text: editorText(),
    attachments: atts.length,
    fwdKeep,
    original: !!original,
  });

  /** The send body; `fields` are the recipients that leave (the send checks may have fixed some). */
  const sendBody = (fields: Fields = { to, cc, bcc }): Record<string, unknown> => {
    const quoteText = init.quote ? htmlToText(init.quote) : "";
    const { html, text } = assembleBody({ editorHtml: editorHtml(), editorText: editorText(), style, quote: init.quote, quoteText, ...sig.assembly });
    const { mode, source } = req;
    return buildSendBody({ fields, names, subject, html, text, identity, displayName: account.displayName, attachments: atts, mode, source, fwdKeep, original, priority, readReceipt, followUp, dsn });
  };

  const reopenRequest = (fields: Fields = { to, cc, bcc }): ComposeRequest => ({
    ...req,
    accId,
    to: fields.to.map((a) => mailbox(a, names)),
    cc: fields.cc.map((a) => mailbox(a, names)),
    bcc: fields.bcc.map((a) => mailbox(a, names)),
    subject,
    draftUid: st.current.draftUid,
    ownDraft: !!st.current.draftUid && st.current.ownDraft,
    openedDraft: st.current.openedDraft,
    attachOriginal: original,
    restore: { html: editorHtml(), attachments: atts, priority, readReceipt, dsn, followUpDays: followUp, fwdKeep, identityId, sig: sig.flag, remoteOk: remoteOk || quoteRemote },
  });

  const deleteDrafts = (accId: string, uids: Array<number | undefined>) => {
    const list = uids.filter((u): u is number => !!u);
    if (!list.length) return;
    void request("POST", `${accountPath(accId)}/delete`, { folder: "drafts", uids: list })
      .catch(() => {})
      // The Drafts list and a conversation that showed the draft drop it.
      .finally(() => void queryClient.invalidateQueries({ queryKey: qk.account(accId) }));
  };
  const deleteDraft = (accId: string, uid: number | undefined) => deleteDrafts(accId, [uid]);

  const save = useCallback(
    async (manual: boolean): Promise<boolean> => {
      const x = st.current;
      if (manual) for (let i = 0; x.saving && i < 300; i++) await new Promise((r) => setTimeout(r, 500));
      if (x.saving || x.finished) return false;
      if (manual && !(await draft.gate())) return false;
      x.saving = true;
      const forAcc = accRef.current;
      try {
        const key = snapshotKey(shape());
        // Only a save the user asks for replaces the draft they opened; saves of
        // their own go to a copy that "Kaydetmeden kapat" can throw away.
        const replaceUid = !manual && x.draftUid === x.openedDraft ? undefined : x.draftUid;
        const r = await request<{ uid?: number }>("POST", `${accountPath(forAcc)}/drafts`, { ...sendBody(), replaceUid }, { timeoutMs: 120000 });
        if (x.finished || accRef.current !== forAcc) {
          // A save that took the place of the opened draft is that draft now: it stays.
          if (!x.openedDraft || replaceUid !== x.openedDraft) deleteDraft(forAcc, r?.uid);
          return false;
        }
        if (manual && x.openedDraft) {
          // What the user saved stands in for the draft they opened.
          if (x.openedDraft !== replaceUid) deleteDraft(forAcc, x.openedDraft);
          x.openedDraft = r?.uid;
          x.ownDraft = false;
        } else x.ownDraft = true;
        x.draftUid = r?.uid;
        x.savedKey = key;
        x.backoff = 0;
        setSavedAt(new Date());
        void queryClient.invalidateQueries({ queryKey: qk.account(forAcc) });
        if (manual) toast.ok(t("Taslak kaydedildi"));
        return true;
      } catch (e) {
        if (manual) toast.error(errorText(e));
        else {
          x.backoff = x.backoff ? Math.min(x.backoff * 2, 480000) : 60000;
          x.until = Date.now() + x.backoff;
        }
        return false;
      } finally {
        x.saving = false;
      }
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [to, cc, bcc, names, subject, atts, fwdKeep, original, priority, readReceipt, followUp, dsn, accId, identity],
  );

  // Automatic saves: only a non-empty panel that changed, not too large, not in a back-off.
  const saveRef = useRef(save);
  saveRef.current = save;
  useEffect(() => {
    const h = setInterval(() => {
      const x = st.current;
      const d = shape();
      const bytes = atts.reduce((n, a) => n + a.size, 0) + (original?.size ?? 0);
      if (role.moving || x.finished || x.saving || x.sending || draftAtts !== "idle" || Date.now() < x.until) return;
      if (isEmpty(d) || bytes > AUTOSAVE_MAX_BYTES || snapshotKey(d) === x.savedKey) return;
      void saveRef.current(false);
    }, AUTOSAVE_MS);
    return () => clearInterval(h);
  });

  const finish = () => {
    st.current.finished = true;
    role.close();
  };

  const close = async () => {
    if (closesWithoutAsking(shape(), pristine.current)) return finish();
    const r = await confirmDialog({
      title: t("Posta kapatılsın mı?"),
      text: t("Yazdıklarınızı taslak olarak saklayabilirsiniz."),
      confirmLabel: t("Taslağı kaydet"),
      extra: { label: t("Kaydetmeden kapat"), value: "discard" },
    });
    if (r === true) {
      if (await save(true)) finish();
    } else if (r === "discard") {
      if (st.current.ownDraft) deleteDraft(accId, st.current.draftUid);
      finish();
    }
  };

  const remove = async () => {
    if (!isEmpty(shape()) && !(await confirmDialog({ title: t("Posta silinsin mi?"), confirmLabel: t("Sil"), danger: true }))) return;
    deleteDrafts(accId, supersededDrafts(st.current));
    finish();
  };

  // --- the sender -----------------------------------------------------------------

  // Another account: the panel's own draft on the old one goes, and the panel
  // starts over as unsaved with that account's default identity.
  const changeAccount = (id: string) => {
    const x = st.current;
    if (x.ownDraft && x.draftUid) deleteDraft(accId, x.draftUid);
    x.draftUid = undefined;
    x.ownDraft = false;
    x.savedKey = "";
    x.backoff = 0;
    x.until = 0;
    setSavedAt(null);
    setIdentityId(null);
    setAccId(id);
  };

  // --- images, files and pasted content ------------------------------------------

  const content = useEditorContent({ editor, atts, setAtts, forwardedCount: fwdKeep.length, originalBytes: original?.size ?? 0, limitMb });
  const { rememberCaret, toBody, addInlineImages, addFiles } = content;

  /** The checks before a message leaves; the fields to use (fixes applied), or null when it stays. */
  const passChecks = () =>
    runSendChecks(
      { fields: { to, cc, bcc }, subject, suspended, hasAttachments: atts.length > 0 || fwdKeep.length > 0, text: editorText() },
      {
        draftAttachments: draft.gate,
        bouncing: bounce.atSend,
        ask: confirmDialog,
        refuse: (text) => toast.error(text),
        fixed: (f) => {
          setTo(f.to);
          setCc(f.cc);
          setBcc(f.bcc);
        },
        addFiles: () => fileInput.current?.click(),
      },
    );

  /** One send or schedule attempt at a time, never after the panel finished; `go` runs once the checks passed. */
  const attempt = async (go: (fields: Fields) => Promise<void> | void) => {
    const x = st.current;
    if (!ids.loaded) return void toast.error(t("İmza bilgisi yükleniyor, bir saniye sonra tekrar deneyin"));
    if (x.finished || x.sending || x.saving) return;
    x.sending = true;
    try {
      const fields = await passChecks();
      if (fields && !x.finished) await go(fields);
    } finally {
      x.sending = false;
    }
  };

  const send = () => {
    if (!ids.loaded) {
      toast.error(t("İmza bilgisi yükleniyor, bir saniye sonra tekrar deneyin"));
      return Promise.resolve();
    }
    return attempt((fields) => {
      const body = sendBody(fields);
      const reopen = reopenRequest(fields);
      st.current.finished = true;
      role.send(accId, body, reopen);
      role.close();
    });
  };

  // Sending later: the same checks, then the service keeps the message until its time.
  const schedule = (at: number) =>
    attempt(async (fields) => {
      const x = st.current;
      x.saving = true;
      try {
        await request("POST", `${accountPath(accId)}/scheduled`, { ...sendBody(fields), sendAt: at }, { timeoutMs: 120000 });
      } catch (e) {
        toast.error(errorText(e));
        return;
      } finally {
        x.saving = false;
      }
      void queryClient.invalidateQueries({ queryKey: qk.scheduled(accId) });
      const when = new Date(at);
      toast.ok(t("Zamanlandı: {when}", { when: `${weekdayShort(when)} ${formatShortDate(when)} ${formatTime(when)}` }));
      x.finished = true;
      deleteDrafts(accId, supersededDrafts(x));
      role.close();
    });

  const sendRef = useRef(send);
  sendRef.current = send;

  const kindLabel = { new: t("Yeni posta"), reply: t("Yanıt"), replyAll: t("Yanıt"), forward: t("İlet"), draft: req.resend ? t("Yeniden gönder") : t("Taslak") }[req.mode];
  const title = subject.trim() || (original ? t("Ek olarak ilet") : kindLabel);
  // The window around the panel: moving, the restore entry, saving on quit and the close request.
  usePanelLink(
    role.id,
    {
      reopen: reopenRequest,
      saving: () => st.current.saving,
      dirty: () => !st.current.finished && !isEmpty(shape()) && snapshotKey(shape()) !== st.current.savedKey,
      quitSave: async () => {
        for (let i = 0; st.current.saving && i < 240; i++) await new Promise((r) => setTimeout(r, 250));
        return saveRef.current(false);
      },
      requestClose: () => void close(),
    },
    {
      restoreKey: `${snapshotKey(shape())}|${st.current.draftUid ?? ""}|${accId}|${draftAtts}`,
      nonEmpty: !isEmpty(shape()),
      minimised: role.minimised,
      moving: !!role.moving,
      fill: !!role.fill,
      title,
    },
  );

  // --- the frame: maximising, dragging, resizing, dropping files ---------------

  const [preview, setPreview] = useState<OwnAttachment | null>(null);
  const { maxed, setMaxed, panelEl, floating, size, startDrag, startResize, dropHandlers, dropping, frameStyle } = usePanelFrame(role, (files) => void addFiles(files));

  /** Escape minimises, unless something inside the panel (a menu, a picker, a preview) has it. */
  const escapeMinimises = (target: HTMLElement) => {
    if (role.fill || role.minimised || preview) return false;
    if (target.closest('.dialog, [role="dialog"], [role="alertdialog"], [role="menu"], [role="listbox"]')) return false;
    return !panelEl.current?.querySelector('[role="menu"], [role="dialog"], .emoji-picker');
  };

  // Shown only: what is sent is the quote itself.
  const quoteSafe = useMemo(() => (init.quote ? colourEmoji(sanitizeRich(init.quote, { remoteImages: quoteRemote })) : ""), [init.quote, quoteRemote]);
  const quoteBlocked = !quoteRemote && /data-ov-(src|bg)=/.test(quoteSafe);
  const hint = hintLine([...to, ...cc, ...bcc], bounce.bounced);
  const showImages = () => {
    if (editor.current) restoreImagesInElement(editor.current);
    setRemoteOk(true);
    setBlocked(0);
  };

  return (
    <section
      ref={panelEl}
      className={`compose-panel${role.fill ? " fill" : role.minimised ? " minimised" : maxed ? " maximised" : ""}${size && floating ? " sized" : ""}`}
      style={frameStyle}
      {...dropHandlers}
      aria-label={title}
      data-compose={role.id}
      onMouseDown={role.raise}
      onKeyDown={(e) => {
        if (e.key === "Enter" && e.ctrlKey) {
          e.preventDefault();
          // After the field that had the key committed its typed address.
          setTimeout(() => void sendRef.current(), 0);
        } else if (e.key === "Escape" && !e.defaultPrevented && escapeMinimises(e.target as HTMLElement)) role.setMinimised(true);
      }}
    >
      <PanelHead role={role} title={title} floating={floating} maxed={maxed} setMaxed={setMaxed} startDrag={startDrag} onClose={() => void close()} />
      <div className="compose-body" hidden={role.minimised}>
        {suspended && (
          <div className="compose-banner compose-banner-bad" role="alert">
            {t("Hesabınız şu an gönderime kapalı.")}
          </div>
        )}
        <SenderFields
          panelId={role.id}
          accounts={shell.accounts}
          account={account}
          locked={!!req.source || !!original}
          onAccount={changeAccount}
          identities={ids.identities}
          identity={identity}
          onIdentity={setIdentityId}
        />
        <RecipientField accId={accId} label={t("Kime")} list={to} onChange={setTo} names={names} onNames={addNames} bounced={bounce.bounced} toBody={toBody} autoFocus={init.focus === "to"} />
        {!showBcc && (
          <button type="button" className="link bcc-toggle" onClick={() => setShowBcc(true)}>
            {t("Gizli")}
          </button>
        )}
        <RecipientField accId={accId} label={t("Bilgi")} list={cc} onChange={setCc} names={names} onNames={addNames} bounced={bounce.bounced} toBody={toBody} />
        {showBcc && <RecipientField accId={accId} label={t("Gizli")} list={bcc} onChange={setBcc} names={names} onNames={addNames} bounced={bounce.bounced} toBody={toBody} />}
        {hint && (
          <div className="compose-hint" role="status">
            {hint.address}: {t(hint.text, hint.vars)}
            {hint.fix && ` ${t("Düzeltmek için adrese tıklayın.")}`}
            {hint.more > 0 && ` ${t("(+{n} adres daha)", { n: hint.more })}`}
          </div>
        )}
        <SubjectField id={`subj-${role.id}`} accId={accId} value={subject} onChange={setSubject} suggest={s.subjectSuggest !== false} />
        <EditorToolbar
          editor={editor}
          composeStyle={style}
          accId={accId}
          subject={subject}
          onSubject={setSubject}
          templateValues={() =>
            templateValues({
              to,
              source: req.source,
              myName: identity?.name || account.displayName || "",
              organisation: identity?.organization ?? "",
              subject,
              today: new Date(),
            })
          }
          signature={sig.available ? { included: sig.included, toggle: sig.toggle } : null}
          imageInput={imageInput}
          fileInput={fileInput}
          onImageButton={rememberCaret}
          onImages={(files) => void addInlineImages(files)}
          onFiles={(files) => void addFiles(files)}
        />
        {blocked > 0 && !remoteOk && (
          <div className="compose-banner">
            {t("Gizliliğiniz için bu taslaktaki {n} uzak resim gösterilmiyor (gönderirken postada yer alır).", { n: blocked })}{" "}
            <button type="button" className="link" onClick={showImages}>
              {t("Resimleri göster")}
            </button>
          </div>
        )}
        <div
          ref={editor}
          className="compose-editor"
          contentEditable
          role="textbox"
          aria-multiline="true"
          aria-label={t("Posta metni")}
          data-placeholder={t("Mesajınızı yazın…")}
          style={{ fontFamily: withEmoji(style.split(";")[0].slice("font-family:".length)), fontSize: `${s.composeSize}px` }}
          onPaste={content.onPaste}
          onKeyUp={rememberCaret}
          onMouseUp={rememberCaret}
          onBlur={rememberCaret}
          onInput={() => {
            rememberCaret();
            if (blocked) setBlocked(countBlocked(editor.current));
          }}
        />
        {quoteSafe && (
          <details className="compose-quote" open={init.quoteKind === "forward"}>
            <summary>{init.quoteKind === "forward" ? t("İletilen posta (gönderilecek)") : t("Alıntılanan posta (gönderilecek)")}</summary>
            {quoteBlocked && (
              <div className="compose-banner">
                {t("Alıntıdaki uzak resimler gizliliğiniz için gösterilmiyor (gönderilen postada yer alır).")}{" "}
                <button type="button" className="link" onClick={() => setQuoteRemote(true)}>
                  {t("Resimleri göster")}
                </button>
              </div>
            )}
            <div dangerouslySetInnerHTML={{ __html: quoteSafe }} />
          </details>
        )}
        {sig.included && sig.available && <SignaturePreview html={sig.available.html} />}
        <AttachmentList
          atts={atts}
          onRemove={(i) => setAtts(atts.filter((_, j) => j !== i))}
          onPreview={(i) => setPreview(atts[i] ?? null)}
          srcAtts={srcAtts}
          fwdKeep={fwdKeep}
          onFwdKeep={setFwdKeep}
          original={original}
          onRemoveOriginal={() => setOriginal(null)}
          draftAtts={draftAtts}
          draftCount={pendingDraftAtts?.indices.length ?? 0}
          onRetryDraft={draft.retry}
          limitMb={limitMb}
        />
        <ComposeFoot
          onSend={() => void send()}
          onSchedule={(at) => void schedule(at)}
          followUp={followUp}
          setFollowUp={setFollowUp}
          priority={priority}
          setPriority={setPriority}
          readReceipt={readReceipt}
          setReadReceipt={setReadReceipt}
          dsn={dsn}
          setDsn={setDsn}
          savedAt={savedAt}
          onSave={() => void save(true)}
          onDelete={() => void remove()}
        />
      </div>
      {dropping && (
        <div className="compose-drop" aria-hidden="true">
          {t("Dosyaları ek olarak eklemek için bırakın")}
        </div>
      )}
      {floating && EDGES.map((edge) => <div key={edge} className={`compose-grip compose-grip-${edge}`} data-edge={edge} aria-hidden="true" onPointerDown={startResize(edge)} />)}
      {preview && <FilePreview file={{ filename: preview.filename, contentType: preview.contentType, base64: preview.content }} onClose={() => setPreview(null)} />}
    </section>
  );
}
