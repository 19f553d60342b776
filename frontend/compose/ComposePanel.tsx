// One compose panel: recipients as chips, subject, the rich editor with the
// quote below it, attachments, drafts and the send checks.

import { useCallback, useEffect, useMemo, useRef, useState, type ClipboardEvent, type KeyboardEvent } from "react";
import { errorText, request } from "../core/api";
import { formatDate, formatTime } from "../core/datetime";
import { t } from "../core/i18n";
import { queryClient, qk } from "../core/query";
import { htmlToText, restoreImagesInText, sanitizeRich } from "../core/safeHtml";
import { getSettings } from "../core/settings";
import type { Account } from "../core/shell";
import { confirmDialog, toast } from "../core/ui";
import {
  applyFixes,
  assembleBody,
  checkAddress,
  commitAddresses,
  composeStyle,
  initialFields,
  isEmpty,
  mentionsAttachment,
  snapshotKey,
  threading,
  type DraftShape,
} from "./model";
import type { ComposeRequest, OwnAttachment } from "./request";

const accPath = (id: string) => `/v1/accounts/${encodeURIComponent(id)}`;
const AUTOSAVE_MS = 30000;
const AUTOSAVE_MAX_BYTES = 10485760;
const MAX_ATTACHMENTS = 50;

const when = (iso: string) => {
  const d = new Date(iso);
  return Number.isNaN(d.getTime()) ? "" : `${formatDate(d)}, ${formatTime(d)}`;
};

function problemText(a: string): string | null {
  const p = checkAddress(a);
  return p ? t(p.text, p.vars) : null;
}

function RecipientField({ label, list, onChange, autoFocus }: { label: string; list: string[]; onChange: (l: string[]) => void; autoFocus?: boolean }) {
  const [text, setText] = useState("");
  const [picked, setPicked] = useState(false);
  const commit = () => {
    if (!text.trim()) return;
    onChange(commitAddresses(text, list));
    setText("");
  };
  const onKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if ((e.key === "Enter" || e.key === "Tab") && text.trim()) {
      e.preventDefault();
      commit();
    } else if (e.key === "," || e.key === ";") {
      e.preventDefault();
      commit();
    } else if (e.key === "Backspace" && !text && list.length) {
      if (picked) {
        onChange(list.slice(0, -1));
        setPicked(false);
      } else setPicked(true);
    } else if (e.key === "Escape") setPicked(false);
  };
  const onPaste = (e: ClipboardEvent<HTMLInputElement>) => {
    const s = e.clipboardData.getData("text");
    if (/[,;\n]/.test(s)) {
      e.preventDefault();
      onChange(commitAddresses(text + s, list));
      setText("");
    }
  };
  return (
    <div className="compose-row recipients">
      <label>{label}</label>
      <div className="chips">
        {list.map((a, i) => {
          const p = checkAddress(a);
          const why = problemText(a);
          const fix = p?.fix && !list.includes(p.fix) ? p.fix : null;
          return (
            <span
              key={a}
              className={`chip${p ? ` chip-${p.severity}` : ""}${picked && i === list.length - 1 ? " picked" : ""}`}
              title={why ? (fix ? `${why} — ${t("düzeltmek için tıklayın: {fix}", { fix })}` : why) : a}
              onClick={() => fix && onChange(list.map((x) => (x === a ? fix : x)))}
            >
              {a}
              <button type="button" aria-label={t("Kaldır")} onClick={(e) => (e.stopPropagation(), onChange(list.filter((x) => x !== a)))}>
                ×
              </button>
            </span>
          );
        })}
        <input
          aria-label={label}
          value={text}
          autoFocus={autoFocus}
          onChange={(e) => (setText(e.target.value), setPicked(false))}
          onKeyDown={onKey}
          onBlur={commit}
          onPaste={onPaste}
        />
      </div>
    </div>
  );
}

function readFile(f: File): Promise<OwnAttachment> {
  return new Promise((resolve, reject) => {
    const r = new FileReader();
    r.onload = () => {
      const s = String(r.result ?? "");
      resolve({ filename: f.name, contentType: f.type || "application/octet-stream", content: s.slice(s.indexOf(",") + 1), size: f.size });
    };
    r.onerror = () => reject(r.error);
    r.readAsDataURL(f);
  });
}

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
}

export function ComposePanel({ req, account, role }: { req: ComposeRequest; account: Account; role: PanelRole }) {
  const init = useMemo(() => initialFields({ ...req, restored: !!req.restore }, account.email, when), [req, account.email]);
  const s = getSettings();
  const style = composeStyle(s.composeFont, s.composeSize);
  const [to, setTo] = useState(init.to);
  const [cc, setCc] = useState(init.cc);
  const [bcc, setBcc] = useState(init.bcc);
  const [showBcc, setShowBcc] = useState(init.bcc.length > 0);
  const [subject, setSubject] = useState(init.subject);
  const [atts, setAtts] = useState<OwnAttachment[]>(req.restore?.attachments ?? []);
  const srcAtts = req.mode === "forward" ? (req.source?.attachments ?? []) : [];
  const [fwdKeep, setFwdKeep] = useState<number[]>(req.restore?.fwdKeep ?? srcAtts.map((a) => a.index));
  const [original, setOriginal] = useState(req.attachOriginal ?? null);
  const [priority, setPriority] = useState<"" | "high" | "low">(req.restore?.priority ?? (req.mode === "draft" ? (req.source?.priority ?? "") : ""));
  const [readReceipt, setReadReceipt] = useState(req.restore?.readReceipt ?? (req.mode === "draft" ? !!req.source?.readReceiptTo : s.readReceiptDefault));
  const [draftAtts, setDraftAtts] = useState<"idle" | "loading" | "failed">("idle");
  const [savedAt, setSavedAt] = useState<Date | null>(null);
  const editor = useRef<HTMLDivElement>(null);
  const fileInput = useRef<HTMLInputElement>(null);
  const st = useRef({ draftUid: req.draftUid, ownDraft: !!req.ownDraft, savedKey: "", saving: false, finished: false, sending: false, backoff: 0, until: 0 });

  // The editor's starting content: the sanitised HTML, remote images held unless allowed.
  useEffect(() => {
    if (!editor.current) return;
    const html = req.restore?.html ?? init.html;
    editor.current.innerHTML = sanitizeRich(html, { remoteImages: s.remoteImages });
    if (init.focus === "body") editor.current.focus();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // A continued draft brings its attachments back as own attachments.
  useEffect(() => {
    const src = req.source;
    if (req.mode !== "draft" || !src?.attachments?.length || req.restore) return;
    setDraftAtts("loading");
    const only = src.attachments.map((a) => a.index).join(",");
    request<{ attachments?: OwnAttachment[] }>(
      "GET",
      `${accPath(req.accId)}/draft-attachments?folder=${encodeURIComponent(src.folder ?? "drafts")}&uid=${src.uid}&only=${only}`,
      undefined,
      { timeoutMs: 180000 },
    )
      .then((r) => {
        setAtts((a) => [...(r.attachments ?? []), ...a]);
        setDraftAtts("idle");
      })
      .catch((e) => {
        setDraftAtts("failed");
        toast.error(t("Taslaktaki ekler yüklenemedi: {err}", { err: errorText(e) }));
      });
  }, [req]);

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

  const sendBody = (): Record<string, unknown> => {
    const quoteText = init.quote ? htmlToText(init.quote) : "";
    const { html, text } = assembleBody({ editorHtml: editorHtml(), editorText: editorText(), style, signature: null, quote: init.quote, quoteText, sigAboveQuote: true });
    const body: Record<string, unknown> = { to, cc, bcc, subject, html, text };
    const name = account.displayName?.trim();
    if (name) body.fromName = name;
    if (atts.length) body.attachments = atts.map(({ filename, contentType, content }) => ({ filename, contentType, content }));
    const src = req.source;
    if ((req.mode === "reply" || req.mode === "replyAll") && src) {
      Object.assign(body, threading(src));
      if (src.folder) body.replyTo = { folder: src.folder, uid: src.uid };
    }
    if (req.mode === "forward" && src?.folder) {
      body.forwardFrom = { folder: src.folder, uid: src.uid };
      if (fwdKeep.length) body.forwardAttachments = fwdKeep;
    }
    if (original) body.attachOriginal = { folder: original.folder, uid: original.uid };
    if (priority) body.priority = priority;
    if (readReceipt) body.readReceipt = true;
    return body;
  };

  const reopenRequest = (): ComposeRequest => ({
    ...req,
    to,
    cc,
    bcc,
    subject,
    draftUid: st.current.draftUid,
    ownDraft: !!st.current.draftUid && st.current.ownDraft,
    attachOriginal: original,
    restore: { html: editorHtml(), attachments: atts, priority, readReceipt, dsn: false, fwdKeep },
  });

  const deleteDraft = (accId: string, uid: number | undefined) => {
    if (uid) void request("POST", `${accPath(accId)}/delete`, { folder: "drafts", uids: [uid] }).catch(() => {});
  };

  const save = useCallback(
    async (manual: boolean): Promise<boolean> => {
      const x = st.current;
      if (manual) for (let i = 0; x.saving && i < 300; i++) await new Promise((r) => setTimeout(r, 500));
      if (x.saving || x.finished) return false;
      x.saving = true;
      try {
        const key = snapshotKey(shape());
        const r = await request<{ uid?: number }>("POST", `${accPath(req.accId)}/drafts`, { ...sendBody(), replaceUid: x.draftUid }, { timeoutMs: 120000 });
        if (x.finished) {
          deleteDraft(req.accId, r?.uid);
          return false;
        }
        x.draftUid = r?.uid;
        x.ownDraft = true;
        x.savedKey = key;
        x.backoff = 0;
        setSavedAt(new Date());
        void queryClient.invalidateQueries({ queryKey: qk.account(req.accId) });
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
    [to, cc, bcc, subject, atts, fwdKeep, original, priority, readReceipt],
  );

  // Automatic saves: only a non-empty panel that changed, not too large, not in a back-off.
  const saveRef = useRef(save);
  saveRef.current = save;
  useEffect(() => {
    const h = setInterval(() => {
      const x = st.current;
      const d = shape();
      const bytes = atts.reduce((n, a) => n + a.size, 0) + (original?.size ?? 0);
      if (x.finished || x.saving || x.sending || draftAtts !== "idle" || Date.now() < x.until) return;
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
    if (isEmpty(shape())) return finish();
    const r = await confirmDialog({
      title: t("Posta kapatılsın mı?"),
      text: t("Yazdıklarınızı taslak olarak saklayabilirsiniz."),
      confirmLabel: t("Taslağı kaydet"),
      extra: { label: t("Kaydetmeden kapat"), value: "discard" },
    });
    if (r === true) {
      if (await save(true)) finish();
    } else if (r === "discard") {
      if (st.current.ownDraft) deleteDraft(req.accId, st.current.draftUid);
      finish();
    }
  };

  const remove = async () => {
    if (!isEmpty(shape()) && !(await confirmDialog({ title: t("Posta silinsin mi?"), confirmLabel: t("Sil"), danger: true }))) return;
    deleteDraft(req.accId, st.current.draftUid);
    finish();
  };

  const addFiles = async (files: FileList | null) => {
    if (!files) return;
    let list = atts;
    const limitMb = 25;
    for (const f of [...files]) {
      if (list.length + fwdKeep.length >= MAX_ATTACHMENTS) {
        toast.error(t("Bir postaya en çok 50 ek eklenebilir ({name} eklenmedi)", { name: f.name }));
        break;
      }
      const total = list.reduce((n, a) => n + a.size, 0) + (original?.size ?? 0) + f.size;
      if (total > limitMb * 1048576) {
        toast.error(t("Ekler toplam {mb} MB'ı geçemez ({name} eklenmedi)", { mb: limitMb, name: f.name }));
        continue;
      }
      try {
        list = [...list, await readFile(f)];
      } catch {
        toast.error(t("{name} okunamadı", { name: f.name }));
      }
    }
    setAtts(list);
  };

  const send = async () => {
    const x = st.current;
    if (x.finished || x.sending || x.saving) return;
    x.sending = true;
    try {
      if (draftAtts === "loading") return void toast.error(t("Taslaktaki ekler yükleniyor, birkaç saniye sonra tekrar deneyin"));
      let fields = { to, cc, bcc };
      const all = [...to, ...cc, ...bcc];
      if (!all.length) return void toast.error(t("En az bir alıcı ekleyin"));
      const bad = all.find((a) => checkAddress(a)?.severity === "bad");
      if (bad) return void toast.error(t("Geçersiz adres: {a} — {why}", { a: bad, why: problemText(bad) ?? "" }));
      const warned = all.filter((a) => checkAddress(a)?.severity === "warn");
      if (warned.length) {
        const fixable = warned.some((a) => checkAddress(a)?.fix);
        const lines = warned.map((a) => {
          const p = checkAddress(a)!;
          return `${a}: ${t(p.text, p.vars)}${p.fix ? ` ${t("Önerilen: {fix}", { fix: p.fix })}` : ""}`;
        });
        const r = await confirmDialog({
          title: t("Adreste yazım hatası olabilir"),
          text: lines.join("\n"),
          confirmLabel: fixable ? t("Düzelt ve gönder") : t("Yine de gönder"),
          extra: fixable ? { label: t("Olduğu gibi gönder"), value: "asis" } : undefined,
        });
        if (!r) return;
        if (r === true && fixable) {
          fields = applyFixes(fields);
          setTo(fields.to);
          setCc(fields.cc);
          setBcc(fields.bcc);
        }
      }
      if (!subject.trim()) {
        const ok = await confirmDialog({
          title: t("Konu boş"),
          text: t("Konusu olmayan postalar alıcıda spam'e düşebilir. Yine de gönderilsin mi?"),
          confirmLabel: t("Gönder"),
        });
        if (!ok) return;
      }
      if (!atts.length && !fwdKeep.length && mentionsAttachment(editorText())) {
        const r = await confirmDialog({
          title: t("Ek eklemeyi unutmuş olabilir misiniz?"),
          text: t("Metinde bir ekten söz ediyorsunuz ama posta eksiz."),
          confirmLabel: t("Eksiz gönder"),
          extra: { label: t("Ek ekle"), value: "add" },
        });
        if (r === "add") fileInput.current?.click();
        if (r !== true) return;
      }
      const body = { ...sendBody(), ...fields };
      const reopen = { ...reopenRequest(), ...fields };
      x.finished = true;
      role.send(req.accId, body, reopen);
      role.close();
    } finally {
      x.sending = false;
    }
  };

  const onEditorPaste = (e: ClipboardEvent<HTMLDivElement>) => {
    const html = e.clipboardData.getData("text/html");
    if (!html) return;
    e.preventDefault();
    const clean = sanitizeRich(html, { remoteImages: true });
    const probe = document.createElement("div");
    probe.innerHTML = clean;
    if ((probe.textContent ?? "").trim() || probe.querySelector("img")) document.execCommand("insertHTML", false, clean);
    else document.execCommand("insertText", false, e.clipboardData.getData("text/plain"));
  };

  const cmd = (name: string) => () => {
    editor.current?.focus();
    document.execCommand(name);
  };

  const kindLabel = { new: t("Yeni posta"), reply: t("Yanıt"), replyAll: t("Yanıt"), forward: t("İlet"), draft: req.resend ? t("Yeniden gönder") : t("Taslak") }[req.mode];
  const title = subject.trim() || (original ? t("Ek olarak ilet") : kindLabel);
  const quoteSafe = useMemo(() => (init.quote ? sanitizeRich(init.quote, { remoteImages: false }) : ""), [init.quote]);

  return (
    <section
      className={`compose-panel${role.minimised ? " minimised" : ""}`}
      style={role.minimised ? { right: role.offset, zIndex: 20 + role.z } : { right: role.offset, bottom: role.offset, zIndex: 20 + role.z }}
      aria-label={title}
      data-compose={role.id}
      onMouseDown={role.raise}
      onKeyDown={(e) => {
        if (e.key === "Enter" && e.ctrlKey) {
          e.preventDefault();
          void send();
        } else if (e.key === "Escape" && !role.minimised && !(e.target as HTMLElement).closest(".dialog")) role.setMinimised(true);
      }}
    >
      <header className="compose-head" onClick={() => role.minimised && role.setMinimised(false)}>
        <span className="compose-title">{title}</span>
        {role.minimised ? (
          <button type="button" title={t("Geri getir")} onClick={(e) => (e.stopPropagation(), role.setMinimised(false))}>
            ▴
          </button>
        ) : (
          <button type="button" title={t("Küçült (Esc)")} onClick={() => role.setMinimised(true)}>
            ▾
          </button>
        )}
        <button type="button" title={t("Kapat")} onClick={(e) => (e.stopPropagation(), void close())}>
          ×
        </button>
      </header>
      <div className="compose-body" hidden={role.minimised}>
        <div className="compose-from">
          {t("Kimden")}: {account.displayName ? `${account.displayName} <${account.email}>` : account.email}
        </div>
        <RecipientField label={t("Kime")} list={to} onChange={setTo} autoFocus={init.focus === "to"} />
        {!showBcc && (
          <button type="button" className="link bcc-toggle" onClick={() => setShowBcc(true)}>
            {t("Gizli")}
          </button>
        )}
        <RecipientField label={t("Bilgi")} list={cc} onChange={setCc} />
        {showBcc && <RecipientField label={t("Gizli")} list={bcc} onChange={setBcc} />}
        <div className="compose-row">
          <label htmlFor={`subj-${role.id}`}>{t("Konu")}</label>
          <input id={`subj-${role.id}`} value={subject} maxLength={300} onChange={(e) => setSubject(e.target.value)} />
        </div>
        <div className="compose-toolbar" role="toolbar" aria-label={t("Biçimlendirme")}>
          <button type="button" title={t("Kalın ({mod}+B)", { mod: "Ctrl" })} onMouseDown={(e) => e.preventDefault()} onClick={cmd("bold")}>
            <b>B</b>
          </button>
          <button type="button" title={t("İtalik ({mod}+I)", { mod: "Ctrl" })} onMouseDown={(e) => e.preventDefault()} onClick={cmd("italic")}>
            <i>I</i>
          </button>
          <button type="button" title={t("Altı çizili ({mod}+U)", { mod: "Ctrl" })} onMouseDown={(e) => e.preventDefault()} onClick={cmd("underline")}>
            <u>U</u>
          </button>
          <button type="button" title={t("Üstü çizili")} onMouseDown={(e) => e.preventDefault()} onClick={cmd("strikeThrough")}>
            <s>S</s>
          </button>
          <button type="button" title={t("Madde işaretli liste")} onMouseDown={(e) => e.preventDefault()} onClick={cmd("insertUnorderedList")}>
            •
          </button>
          <button type="button" title={t("Numaralı liste")} onMouseDown={(e) => e.preventDefault()} onClick={cmd("insertOrderedList")}>
            1.
          </button>
          <button type="button" title={t("Biçimi temizle")} onMouseDown={(e) => e.preventDefault()} onClick={cmd("removeFormat")}>
            ⌫
          </button>
          <button type="button" title={t("Dosya ekle")} onClick={() => fileInput.current?.click()}>
            📎
          </button>
          <input ref={fileInput} type="file" multiple hidden onChange={(e) => (void addFiles(e.target.files), (e.target.value = ""))} />
        </div>
        <div
          ref={editor}
          className="compose-editor"
          contentEditable
          role="textbox"
          aria-multiline="true"
          aria-label={t("Posta metni")}
          data-placeholder={t("Mesajınızı yazın…")}
          style={{ fontFamily: style.split(";")[0].slice("font-family:".length), fontSize: `${s.composeSize}px` }}
          onPaste={onEditorPaste}
        />
        {quoteSafe && (
          <details className="compose-quote" open={init.quoteKind === "forward"}>
            <summary>{init.quoteKind === "forward" ? t("İletilen posta (gönderilecek)") : t("Alıntılanan posta (gönderilecek)")}</summary>
            <div dangerouslySetInnerHTML={{ __html: quoteSafe }} />
          </details>
        )}
        {(atts.length > 0 || srcAtts.length > 0 || original || draftAtts !== "idle") && (
          <ul className="compose-atts">
            {draftAtts === "loading" && <li>{t("Taslaktaki ekler yükleniyor…")}</li>}
            {atts.map((a, i) => (
              <li key={`${a.filename}-${i}`}>
                <span>{a.filename}</span>
                <button type="button" onClick={() => setAtts(atts.filter((_, j) => j !== i))}>
                  {t("Kaldır")}
                </button>
              </li>
            ))}
            {srcAtts
              .filter((a) => fwdKeep.includes(a.index))
              .map((a) => (
                <li key={`src-${a.index}`}>
                  <span>{a.filename}</span> <small>{t("orijinal ek")}</small>
                  <button type="button" onClick={() => setFwdKeep(fwdKeep.filter((i) => i !== a.index))}>
                    {t("Bu eki iletme")}
                  </button>
                </li>
              ))}
            {original && (
              <li>
                <span>{original.name}</span> <small>{t("iletilen posta")}</small>
                <button type="button" onClick={() => setOriginal(null)}>
                  {t("Kaldır")}
                </button>
              </li>
            )}
          </ul>
        )}
        <footer className="compose-foot">
          <button type="button" className="primary" onClick={() => void send()}>
            {t("Gönder")}
          </button>
          <select aria-label={t("Öncelik")} value={priority} onChange={(e) => setPriority(e.target.value as "" | "high" | "low")}>
            <option value="">{t("Normal öncelik")}</option>
            <option value="high">{t("Yüksek öncelik")}</option>
            <option value="low">{t("Düşük öncelik")}</option>
          </select>
          <label className="check">
            <input type="checkbox" checked={readReceipt} onChange={(e) => setReadReceipt(e.target.checked)} /> {t("Okundu bilgisi")}
          </label>
          <span className="spacer" />
          <button
            type="button"
            title={savedAt ? t("Taslak kaydedildi ({time}) — yeniden kaydetmek için tıklayın", { time: formatTime(savedAt) }) : t("Taslağı kaydet")}
            onClick={() => void save(true)}
          >
            {t("Taslağı kaydet")}
          </button>
          <button type="button" className="danger" onClick={() => void remove()}>
            {t("Sil")}
          </button>
        </footer>
      </div>
    </section>
  );
}
