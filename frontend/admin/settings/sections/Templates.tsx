// "Şablonlar": the account's message templates in their order, with the
// editor for a new, edited or copied template.

import { useRef, useState } from "react";
import { useQuery } from "@tanstack/react-query";
import { errorText, request } from "../../../core/api";
import { t } from "../../../core/i18n";
import { queryClient } from "../../../core/query";
import { htmlToText, sanitizeSimple } from "../../../core/safeHtml";
import { useShell } from "../../../core/shell";
import { confirmDialog, FormDialog, openMenu, toast } from "../../../core/ui";
import { signatureKit as kit } from "../../../compose";
import { Card, Row } from "../controls";
import type { SectionProps } from "../sections";
import "./identities.css";

type Template = kit.Template;
interface Draft {
  id: string | null;
  name: string;
  subject: string;
  html: string;
}

const path = (accId: string) => `/v1/accounts/${encodeURIComponent(accId)}/templates`;

export default function Templates({ accountId }: SectionProps) {
  const shell = useShell();
  const email = shell.accounts.find((a) => a.id === accountId)?.email ?? "";
  const q = useQuery(kit.templatesQuery(accountId));
  const [editing, setEditing] = useState<Draft | null>(null);
  const refresh = () => void queryClient.invalidateQueries({ queryKey: kit.templatesKey(accountId) });

  if (q.isPending) return <p className="settings-lead">{t("Yükleniyor…")}</p>;
  if (q.isError) return <p className="settings-lead" role="alert">{errorText(q.error)}</p>;
  const { templates, max } = q.data;
  const full = templates.length >= max;

  const move = async (i: number, by: -1 | 1) => {
    const ids = templates.map((x) => x.id);
    [ids[i], ids[i + by]] = [ids[i + by], ids[i]];
    try {
      const a = await request("POST", `${path(accountId)}/order`, { ids });
      queryClient.setQueryData(kit.templatesKey(accountId), kit.readTemplates(a));
    } catch (e) {
      toast.error(errorText(e));
    }
  };
  const remove = async (x: Template) => {
    if ((await confirmDialog({ title: t("Şablon silinsin mi?"), text: x.name, confirmLabel: t("Sil"), danger: true })) !== true) return;
    try {
      await request("DELETE", `${path(accountId)}/${encodeURIComponent(x.id)}`);
      refresh();
    } catch (e) {
      toast.error(errorText(e));
    }
  };

  return (
    <div className="identities-section">
      <p className="settings-lead">
        {t("Sık yazdığınız metinleri yazma penceresindeki şablon düğmesiyle tek tıkla ekleyin.")}{" "}
        {t("{v1}, {v2} gibi değişkenler eklenirken postanın bilgisiyle dolar.", { v1: "{ad}", v2: "{tarih}" })}{" "}
        {t("Şablonlar {email} adresine bağlıdır; webmail, masaüstü ve telefonda aynı liste görünür.", { email })}{" "}
        {t("Yazdığınız bir postayı da şablon düğmesindeki \"Bu postayı şablon olarak kaydet\" ile ekleyebilirsiniz.")}
      </p>
      <Card title={t("Şablonlar")}>
        {templates.length === 0 && <p className="settings-lead">{t("Henüz şablon yok.")}</p>}
        {templates.map((x, i) => (
          <div className="identity-row" key={x.id} data-template={x.id}>
            <div className="identity-row-text">
              <strong>{x.name}</strong>
              {x.source === "roundcube" && <span className="pill">{t("eski webmail'den")}</span>}
              <div className="settings-row-hint">
                {x.subject ? t("Konu: {subject} · ", { subject: x.subject }) : ""}
                {(x.text ?? "").slice(0, 90)}
              </div>
            </div>
            <div className="identity-row-actions">
              <button type="button" title={t("Yukarı taşı")} aria-label={t("Yukarı taşı")} disabled={i === 0} onClick={() => void move(i, -1)}>
                ↑
              </button>
              <button type="button" title={t("Aşağı taşı")} aria-label={t("Aşağı taşı")} disabled={i === templates.length - 1} onClick={() => void move(i, 1)}>
                ↓
              </button>
              <button type="button" onClick={() => setEditing({ id: x.id, name: x.name, subject: x.subject ?? "", html: x.html ?? "" })}>
                {t("Düzenle")}
              </button>
              <button
                type="button"
                disabled={full}
                onClick={() => setEditing({ id: null, name: t("{name} (kopya)", { name: x.name }).slice(0, 100), subject: x.subject ?? "", html: x.html ?? "" })}
              >
                {t("Çoğalt")}
              </button>
              <button type="button" className="danger" onClick={() => void remove(x)}>
                {t("Sil")}
              </button>
            </div>
          </div>
        ))}
        <Row label={t("Yeni şablon")} hint={t("En çok {n} şablon", { n: max })}>
          <button type="button" disabled={full} onClick={() => setEditing({ id: null, name: "", subject: "", html: "" })}>
            {t("Oluştur")}
          </button>
        </Row>
      </Card>
      {editing && <TemplateEditor accountId={accountId} draft={editing} onClose={() => setEditing(null)} onSaved={refresh} />}
    </div>
  );
}

const VAR_LIST = kit.TEMPLATE_VARIABLES.map((v) => `{${v.key}}`).join(", ");

function TemplateEditor({ accountId, draft, onClose, onSaved }: { accountId: string; draft: Draft; onClose: () => void; onSaved: () => void }) {
  const [name, setName] = useState(draft.name);
  const [subject, setSubject] = useState(draft.subject);
  const [hasBody, setHasBody] = useState(!!htmlToText(draft.html).trim() || /<img/i.test(draft.html));
  const [busy, setBusy] = useState(false);
  const body = useRef<HTMLDivElement>(null);
  const initial = useRef(sanitizeSimple(draft.html));
  const check = () => {
    const el = body.current;
    setHasBody(!!el && (!!(el.textContent ?? "").trim() || !!el.querySelector("img")));
  };
  // The caret in the body, kept while a menu has the focus.
  const caret = useRef<Range | null>(null);
  const keepCaret = () => {
    const sel = window.getSelection();
    if (sel?.rangeCount && body.current?.contains(sel.anchorNode)) caret.current = sel.getRangeAt(0).cloneRange();
  };
  const run = (cmd: string, arg?: string) => {
    body.current?.focus();
    const sel = window.getSelection();
    if (caret.current && sel) {
      sel.removeAllRanges();
      sel.addRange(caret.current);
    }
    document.execCommand(cmd, false, arg);
    keepCaret();
    check();
  };
  const save = async () => {
    const html = sanitizeSimple(body.current?.innerHTML ?? "");
    setBusy(true);
    try {
      const payload = { name: name.trim(), subject: subject.trim(), html, text: htmlToText(html) };
      if (draft.id) await request("PUT", `${path(accountId)}/${encodeURIComponent(draft.id)}`, payload);
      else await request("POST", path(accountId), payload);
      toast.ok(t("Şablon kaydedildi"));
      onSaved();
      onClose();
    } catch (e) {
      toast.error(errorText(e));
    } finally {
      setBusy(false);
    }
  };
  const tool = (label: string, cmd: string, text: string) => (
    <button type="button" title={label} aria-label={label} onMouseDown={(e) => e.preventDefault()} onClick={() => run(cmd)}>
      {text}
    </button>
  );
  return (
    <FormDialog title={draft.id ? t("Şablonu düzenle") : t("Yeni şablon")} className="template-editor" submitLabel={t("Kaydet")} canSubmit={!!name.trim() && hasBody && !busy} onSubmit={() => void save()} onClose={onClose}>
      <label className="field">
        <span>{t("Şablon adı")}</span>
        <input autoFocus maxLength={100} value={name} onChange={(e) => setName(e.target.value)} />
      </label>
      <label className="field">
        <span>{t("Konu (isteğe bağlı — yazma penceresinde konu boşsa doldurulur)")}</span>
        <input maxLength={200} value={subject} onChange={(e) => setSubject(e.target.value)} />
      </label>
      <div className="template-toolbar" role="toolbar">
        {tool(t("Kalın"), "bold", "B")}
        {tool(t("İtalik"), "italic", "I")}
        {tool(t("Altı çizili"), "underline", "U")}
        {tool(t("Madde işaretli liste"), "insertUnorderedList", "•")}
        {tool(t("Numaralı liste"), "insertOrderedList", "1.")}
        {tool(t("Biçimi temizle"), "removeFormat", "⌫")}
        <button
          type="button"
          title={t("Şablon eklenirken o postanın bilgisiyle dolan alan")}
          onMouseDown={(e) => e.preventDefault()}
          onClick={(e) =>
            openMenu(
              e.currentTarget,
              kit.TEMPLATE_VARIABLES.map((v) => ({ label: t(v.label), hint: `{${v.key}}`, onSelect: () => run("insertText", `{${v.key}}`) })),
              t("Değişken ekle"),
            )
          }
        >
          {t("Değişken")}
        </button>
      </div>
      <div
        ref={(el) => {
          if (el && body.current !== el) {
            body.current = el;
            el.innerHTML = initial.current;
          }
        }}
        className="template-body"
        contentEditable
        role="textbox"
        aria-multiline="true"
        aria-label={t("Şablon metni")}
        data-placeholder={t("Şablon metnini yazın…")}
        onInput={() => (keepCaret(), check())}
        onKeyUp={keepCaret}
        onMouseUp={keepCaret}
        onPaste={(e) => {
          e.preventDefault();
          const html = e.clipboardData.getData("text/html");
          if (html) document.execCommand("insertHTML", false, sanitizeSimple(html));
          else document.execCommand("insertText", false, e.clipboardData.getData("text/plain"));
          check();
        }}
      />
      <p className="settings-row-hint">
        {t("Değişkenler şablon eklenirken doldurulur: {list} — ör.", { list: VAR_LIST })} "{t("Merhaba {v},", { v: "{ad}" })}" → "{t("Merhaba Ayşe,")}"
      </p>
    </FormDialog>
  );
}
