// The compose editor's formatting toolbar. Commands act on the editor's last
// selection (kept while a picker or dialog has the focus); the pressed states
// follow the selection.
import { useCallback, useEffect, useRef, useState, type RefObject } from "react";
import { StoreAttach } from "./StoreAttach";
import { errorText, request } from "../core/api";
import { t } from "../core/i18n";
import { queryClient } from "../core/query";
import { htmlToText, restoreImagesInText } from "../core/safeHtml";
import { openMenu, toast, usePopover, type MenuItem } from "../core/ui";
import {
  applySizeMarks,
  bareSubject,
  defaultTextColour,
  dropDefaultColours,
  HIGHLIGHTS,
  linkHtml,
  quoteAt,
  quoteLine,
  SIZE_MARK,
  TEXT_COLOURS,
  unquoteLine,
  unwrapBareSpans,
  type TemplateValues,
} from "./editorFormat";
import { EmojiPicker } from "./EmojiPicker";
import { AlignIcon, AttachIcon, ClearFormatIcon, ColourIcon, ImageIcon, LinkIcon, QuoteIcon, SignatureIcon, SizeIcon, SmileIcon, TemplateIcon } from "./icons";
import { LinkDialog, TemplateNameDialog } from "./LinkDialog";
import { fillTemplateText, templateInsertHtml, templatesKey, templatesQuery, type Template } from "./templates";

/** The signature of the sending identity, when it has one. */
export interface SignatureToggle {
  included: boolean;
  toggle: () => void;
}

export interface EditorToolbarProps {
  editor: RefObject<HTMLDivElement | null>;
  composeStyle: string;
  accId: string;
  subject: string;
  onSubject: (s: string) => void;
  templateValues: () => TemplateValues;
  /** Null while the identity has no signature. */
  signature: SignatureToggle | null;
  imageInput: RefObject<HTMLInputElement | null>;
  fileInput: RefObject<HTMLInputElement | null>;
  onImageButton: () => void;
  onImages: (files: File[]) => void;
  onFiles: (files: FileList | File[] | null) => void;
}

type Pop = null | "colour" | "emoji";
const STATES = ["bold", "italic", "underline", "strikeThrough", "insertUnorderedList", "insertOrderedList"] as const;
type Pressed = Record<(typeof STATES)[number] | "quote", boolean>;
const NONE: Pressed = { bold: false, italic: false, underline: false, strikeThrough: false, insertUnorderedList: false, insertOrderedList: false, quote: false };
const SIZES: { label: string; px: number | null }[] = [
  { label: "Küçük", px: 12 },
  { label: "Normal", px: null },
  { label: "Büyük", px: 18 },
  { label: "Çok büyük", px: 24 },
];

export function EditorToolbar(p: EditorToolbarProps) {
  const { editor } = p;
  const saved = useRef<Range | null>(null);
  const [pressed, setPressed] = useState<Pressed>(NONE);
  const [pop, setPop] = useState<Pop>(null);
  const [link, setLink] = useState<null | { withText: boolean }>(null);
  const [naming, setNaming] = useState<string | null>(null);
  const colourToggle = useRef<HTMLButtonElement>(null);
  const emojiToggle = useRef<HTMLButtonElement>(null);

  const inEditor = (r: Range) => !!editor.current && editor.current.contains(r.commonAncestorContainer);

  const refresh = useCallback(() => {
    const sel = document.getSelection();
    const el = editor.current;
    if (!el || !sel || !sel.rangeCount) return;
    const r = sel.getRangeAt(0);
    if (!el.contains(r.commonAncestorContainer)) return;
    saved.current = r.cloneRange();
    const next = { ...NONE };
    for (const c of STATES) {
      try {
        next[c] = document.queryCommandState(c);
      } catch {
        next[c] = false;
      }
    }
    next.quote = !!quoteAt(el, r.startContainer);
    setPressed((old) => (STATES.every((c) => old[c] === next[c]) && old.quote === next.quote ? old : next));
  }, [editor]);

  useEffect(() => {
    document.addEventListener("selectionchange", refresh);
    return () => document.removeEventListener("selectionchange", refresh);
  }, [refresh]);

  /** Puts the focus and the last selection back into the editor. */
  const restore = () => {
    const el = editor.current;
    if (!el) return null;
    el.focus();
    const sel = document.getSelection();
    let r = saved.current && inEditor(saved.current) ? saved.current : null;
    if (!r) {
      r = document.createRange();
      r.selectNodeContents(el);
      r.collapse(false);
    }
    sel?.removeAllRanges();
    sel?.addRange(r);
    return r;
  };

  const changed = () => {
    editor.current?.dispatchEvent(new Event("input", { bubbles: true }));
    refresh();
  };

  const run = (name: string, value?: string) => {
    restore();
    document.execCommand("styleWithCSS", false, "true");
    document.execCommand(name, false, value);
    changed();
  };

  const colour = (kind: "text" | "back", value: string | null) => {
    const el = editor.current;
    if (!el) return;
    const fallback = defaultTextColour(p.composeStyle);
    if (kind === "text") run("foreColor", value ?? fallback);
    else run("hiliteColor", value ?? "transparent");
    if (value == null) dropDefaultColours(el, fallback);
    else unwrapBareSpans(el);
    setPop(null);
    changed();
  };

  const size = (px: number | null) => {
    const el = editor.current;
    const r = restore();
    if (!el || !r || r.collapsed) return;
    document.execCommand("styleWithCSS", false, "false");
    document.execCommand("fontSize", false, SIZE_MARK);
    document.execCommand("styleWithCSS", false, "true");
    const ends = applySizeMarks(el, px);
    if (ends) {
      const sel = document.getSelection();
      const nr = document.createRange();
      nr.setStartBefore(ends.first);
      nr.setEndAfter(ends.last);
      sel?.removeAllRanges();
      sel?.addRange(nr);
    }
    changed();
  };

  const quote = () => {
    const el = editor.current;
    const r = restore();
    if (!el || !r) return;
    const at = r.startContainer;
    const line = quoteAt(el, at) ? unquoteLine(el, at) : quoteLine(el, at);
    if (line) {
      const nr = document.createRange();
      nr.selectNodeContents(line.tagName === "BLOCKQUOTE" ? line.firstElementChild ?? line : line);
      nr.collapse(false);
      const sel = document.getSelection();
      sel?.removeAllRanges();
      sel?.addRange(nr);
    }
    changed();
  };

  const clear = () => {
    run("removeFormat");
    if (editor.current) {
      dropDefaultColours(editor.current, defaultTextColour(p.composeStyle));
      changed();
    }
  };

  const openLink = () => {
    const r = saved.current && inEditor(saved.current) ? saved.current : null;
    setLink({ withText: !r || r.collapsed });
  };

  const addLink = (address: string, text: string) => {
    setLink(null);
    const r = restore();
    if (r && !r.collapsed) run("createLink", address);
    else run("insertHTML", linkHtml(address, text));
  };

  const insertHtml = (html: string) => run("insertHTML", html);

  // --- templates -------------------------------------------------------------------

  const templatesMenu = async (anchor: HTMLElement) => {
    const save: MenuItem = { label: t("Bu postayı şablon olarak kaydet"), onSelect: startSave };
    const fetch = queryClient.fetchQuery(templatesQuery(p.accId));
    if (!queryClient.getQueryData(templatesKey(p.accId))) openMenu(anchor, [{ label: t("Şablonlar yükleniyor…"), disabled: true }, save], t("Şablon ekle"));
    let list: Template[];
    try {
      const a = await fetch;
      list = a.templates;
    } catch {
      openMenu(anchor, [{ label: t("Şablonlar alınamadı"), disabled: true }, save], t("Şablon ekle"));
      return;
    }
    const rows: MenuItem[] = list.length
      ? list.map((x) => ({ label: x.name, hint: x.subject || undefined, onSelect: () => insertTemplate(x) }))
      : [{ label: t("Henüz şablon yok"), disabled: true }];
    openMenu(anchor, [...rows, save], t("Şablon ekle"));
  };

  const insertTemplate = (x: Template) => {
    const v = p.templateValues();
    insertHtml(templateInsertHtml(x, v));
    if (!p.subject.trim() && x.subject) p.onSubject(fillTemplateText(x.subject, v));
  };

  function startSave() {
    const el = editor.current;
    if (!el || (!(el.textContent ?? "").trim() && !el.querySelector("img"))) {
      toast.error(t("Önce posta metnini yazın"));
      return;
    }
    setNaming(bareSubject(p.subject));
  }

  const saveTemplate = async (name: string) => {
    setNaming(null);
    const html = restoreImagesInText(editor.current?.innerHTML ?? "");
    try {
      await request("POST", `/v1/accounts/${encodeURIComponent(p.accId)}/templates`, { name, subject: p.subject.trim().slice(0, 200), html, text: htmlToText(html) });
      void queryClient.invalidateQueries({ queryKey: templatesKey(p.accId) });
      toast.ok(t("\"{name}\" şablonu kaydedildi", { name }));
    } catch (e) {
      toast.error(errorText(e));
    }
  };

  const keep = (e: React.MouseEvent) => e.preventDefault();
  const btn = (title: string, on: () => void, body: React.ReactNode, state?: boolean, extra: Record<string, unknown> = {}) => (
    <button type="button" title={title} aria-label={title} aria-pressed={state} className={state ? "on" : undefined} onMouseDown={keep} onClick={on} {...extra}>
      <span aria-hidden="true">{body}</span>
    </button>
  );

  return (
    <div className="compose-toolbar" role="toolbar" aria-label={t("Biçimlendirme")}>
      {btn(t("Kalın ({mod}+B)", { mod: "Ctrl" }), () => run("bold"), <b>B</b>, pressed.bold)}
      {btn(t("İtalik ({mod}+I)", { mod: "Ctrl" }), () => run("italic"), <i>I</i>, pressed.italic)}
      {btn(t("Altı çizili ({mod}+U)", { mod: "Ctrl" }), () => run("underline"), <u>U</u>, pressed.underline)}
      {btn(t("Üstü çizili"), () => run("strikeThrough"), <s>S</s>, pressed.strikeThrough)}
      <span className="tool-wrap">
        {btn(t("Yazı rengi ve vurgu"), () => setPop(pop === "colour" ? null : "colour"), <ColourIcon />, undefined, { ref: colourToggle, "aria-expanded": pop === "colour" })}
        {pop === "colour" && (
          <ColourGrid
            toggle={colourToggle}
            editor={editor}
            onColour={colour}
            onClose={() => {
              setPop(null);
              restore();
            }}
          />
        )}
      </span>
      {btn(
        t("Yazı boyutu"),
        () => undefined,
        <SizeIcon />,
        undefined,
        {
          onClick: (e: React.MouseEvent<HTMLElement>) =>
            openMenu(e.currentTarget, SIZES.map((s) => ({ label: t(s.label), hint: s.px ? `${s.px} px` : undefined, onSelect: () => size(s.px) })), t("Yazı boyutu")),
        },
      )}
      {btn(
        t("Hizalama ve girinti"),
        () => undefined,
        <AlignIcon />,
        undefined,
        {
          onClick: (e: React.MouseEvent<HTMLElement>) =>
            openMenu(
              e.currentTarget,
              [
                ["Sola hizala", "justifyLeft"],
                ["Ortala", "justifyCenter"],
                ["Sağa hizala", "justifyRight"],
                ["İki yana yasla", "justifyFull"],
                ["Girintiyi artır", "indent"],
                ["Girintiyi azalt", "outdent"],
              ].map(([label, c]) => ({ label: t(label), onSelect: () => run(c) })),
              t("Hizalama ve girinti"),
            ),
        },
      )}
      {btn(t("Madde işaretli liste"), () => run("insertUnorderedList"), "•", pressed.insertUnorderedList)}
      {btn(t("Numaralı liste"), () => run("insertOrderedList"), <span className="glyph-ordered" />, pressed.insertOrderedList)}
      {btn(t("Alıntı"), quote, <QuoteIcon />, pressed.quote)}
      {btn(t("Bağlantı ekle"), openLink, <LinkIcon />)}
      {btn(t("Metne resim ekle"), () => p.imageInput.current?.click(), <ImageIcon />, undefined, { onMouseDown: (e: React.MouseEvent) => (e.preventDefault(), p.onImageButton()) })}
      <input
        ref={p.imageInput}
        type="file"
        accept="image/png,image/jpeg,image/gif,image/webp,image/bmp"
        multiple
        hidden
        aria-label={t("Metne resim ekle")}
        onChange={(e) => {
          const files = [...(e.target.files ?? [])];
          e.target.value = "";
          p.onImages(files);
        }}
      />
      {btn(t("Biçimi temizle"), clear, <ClearFormatIcon />)}
      <span className="tool-wrap">
        {btn(t("Emoji ekle"), () => setPop(pop === "emoji" ? null : "emoji"), <SmileIcon />, undefined, { ref: emojiToggle, "aria-expanded": pop === "emoji" })}
        {pop === "emoji" && (
          <EmojiPicker
            onPick={(e) => {
              setPop(null);
              run("insertText", e);
            }}
            onClose={() => setPop(null)}
            toggle={emojiToggle}
          />
        )}
      </span>
      {btn(t("Dosya ekle"), () => p.fileInput.current?.click(), <AttachIcon />)}
      <input ref={p.fileInput} type="file" multiple hidden onChange={(e) => (p.onFiles(e.target.files), (e.target.value = ""))} />
      <StoreAttach accId={p.accId} onFiles={p.onFiles} button={(label, run) => btn(label, run, <AttachIcon />)} />
      {btn(t("Şablon ekle"), () => undefined, <TemplateIcon />, undefined, { onClick: (e: React.MouseEvent<HTMLElement>) => void templatesMenu(e.currentTarget) })}
      {p.signature
        ? btn(p.signature.included ? t("İmzayı kaldır") : t("İmza ekle"), p.signature.toggle, <SignatureIcon />, p.signature.included)
        : btn(t("Ayarlar → Kimlikler ve imzalar'dan imza oluşturun"), () => undefined, <SignatureIcon />, undefined, { disabled: true })}
      {link && <LinkDialog withText={link.withText} onAdd={addLink} onClose={() => (setLink(null), restore())} />}
      {naming != null && <TemplateNameDialog initial={naming} onSave={(n) => void saveTemplate(n)} onClose={() => setNaming(null)} />}
    </div>
  );
}

/** The colour and highlight grid; arrow keys move within it, a row being ten buttons. */
function ColourGrid(p: {
  toggle: RefObject<HTMLButtonElement | null>;
  editor: RefObject<HTMLDivElement | null>;
  onColour: (kind: "text" | "back", value: string | null) => void;
  onClose: () => void;
}) {
  const ref = useRef<HTMLDivElement>(null);
  // Escape puts the focus and the selection back into the editor, whatever had the focus before.
  usePopover(ref, p.onClose, { toggle: p.toggle, opener: p.editor.current });
  useEffect(() => ref.current?.querySelector<HTMLButtonElement>("button")?.focus(), []);

  const gridKeys = (e: React.KeyboardEvent) => {
    const buttons = [...(ref.current?.querySelectorAll<HTMLButtonElement>("button") ?? [])];
    const i = buttons.indexOf(document.activeElement as HTMLButtonElement);
    const step = { ArrowLeft: -1, ArrowRight: 1, ArrowUp: -10, ArrowDown: 10 }[e.key];
    if (step && i >= 0) {
      e.preventDefault();
      const j = i + step;
      if (j >= 0 && j < buttons.length) buttons[j].focus();
      else if (step === 10 && buttons.length > 10) buttons[buttons.length - 1].focus();
    }
  };
  const keep = (e: React.MouseEvent) => e.preventDefault();
  const swatch = (kind: "text" | "back", c: { name: string; value: string }) => (
    <button key={c.value} type="button" className="swatch" title={t(c.name)} aria-label={t(c.name)} style={{ background: c.value }} onMouseDown={keep} onClick={() => p.onColour(kind, c.value)} />
  );
  return (
    <div ref={ref} className="editor-pop colour-grid" role="dialog" aria-label={t("Yazı rengi ve vurgu")} onKeyDown={gridKeys}>
      {TEXT_COLOURS.map((c) => swatch("text", c))}
      <button type="button" className="swatch none" title={t("Varsayılan renk")} aria-label={t("Varsayılan renk")} onMouseDown={keep} onClick={() => p.onColour("text", null)}>
        A
      </button>
      {HIGHLIGHTS.map((c) => swatch("back", c))}
      <button type="button" className="swatch none" title={t("Vurguyu kaldır")} aria-label={t("Vurguyu kaldır")} onMouseDown={keep} onClick={() => p.onColour("back", null)}>
        ⊘
      </button>
    </div>
  );
}
