// What goes into the message being written besides typing: images into the text at the
// caret (pasted, picked or dropped), files as attachments, pasted HTML made safe, all
// within the attachment limits.

import { useRef, type ClipboardEvent, type Dispatch, type RefObject, type SetStateAction } from "react";
import { t } from "../core/i18n";
import { sanitizeRich } from "../core/safeHtml";
import { toast } from "../core/ui";
import { prepareInlineImage, readDataUrl } from "./imageCanvas";
import { dataUrlBytes, imageHtml, inlineBytes, isInlineType, MB } from "./inlineImages";
import type { OwnAttachment } from "./request";

const MAX_ATTACHMENTS = 50;

async function readFile(f: File): Promise<OwnAttachment> {
  const url = await readDataUrl(f);
  return { filename: f.name, contentType: f.type || "application/octet-stream", content: url.slice(url.indexOf(",") + 1), size: f.size };
}

export interface ContentState {
  editor: RefObject<HTMLDivElement | null>;
  atts: OwnAttachment[];
  setAtts: Dispatch<SetStateAction<OwnAttachment[]>>;
  /** Kept attachments of a forwarded message (they count against the number allowed). */
  forwardedCount: number;
  /** The attached original's size, when there is one. */
  originalBytes: number;
  limitMb: number;
}

export function useEditorContent({ editor, atts, setAtts, forwardedCount, originalBytes, limitMb }: ContentState) {
  const caret = useRef<Range | null>(null);

  const rememberCaret = () => {
    const sel = document.getSelection();
    const el = editor.current;
    if (el && sel && sel.rangeCount && el.contains(sel.getRangeAt(0).commonAncestorContainer)) caret.current = sel.getRangeAt(0).cloneRange();
  };

  /** Puts the caret at the start of the text (a recipient field hands over with Tab). */
  const toBody = () => {
    const el = editor.current;
    if (!el) return;
    el.focus();
    const r = document.createRange();
    r.setStart(el, 0);
    r.collapse(true);
    const sel = document.getSelection();
    sel?.removeAllRanges();
    sel?.addRange(r);
    caret.current = r.cloneRange();
  };

  const textImageBytes = () => inlineBytes([...(editor.current?.querySelectorAll("img") ?? [])].map((i) => i.getAttribute("src") ?? ""));

  const insertAtCaret = (html: string) => {
    const el = editor.current;
    if (!el) return;
    let r = caret.current && el.contains(caret.current.commonAncestorContainer) ? caret.current : null;
    if (!r) {
      r = document.createRange();
      r.selectNodeContents(el);
      r.collapse(false);
    }
    const tpl = document.createElement("template");
    tpl.innerHTML = html;
    const last = tpl.content.lastChild;
    r.deleteContents();
    r.insertNode(tpl.content);
    if (last) {
      r.setStartAfter(last);
      r.collapse(true);
      const sel = document.getSelection();
      if (document.activeElement === el && sel) {
        sel.removeAllRanges();
        sel.addRange(r);
      }
      caret.current = r.cloneRange();
    }
  };

  const addInlineImages = async (files: File[]) => {
    for (const f of files) {
      if (!isInlineType(f.type)) {
        toast.error(t("{name}: bu resim biçimi metne eklenemez", { name: f.name }));
        continue;
      }
      const p = await prepareInlineImage(f);
      if (!p.ok) {
        if (p.why === "type") toast.error(t("{name}: bu resim biçimi metne eklenemez", { name: f.name }));
        else if (p.why === "big") toast.error(t("{name}: resim çok büyük (en çok 2 MB, küçültmeden sonra)", { name: f.name }));
        else toast.error(t("{name} okunamadı", { name: f.name }));
        continue;
      }
      const total = atts.reduce((n, a) => n + a.size, 0) + originalBytes + textImageBytes() + dataUrlBytes(p.url);
      if (total > limitMb * MB) {
        toast.error(t("Ekler ve metindeki resimler toplam {mb} MB'ı geçemez ({name} eklenmedi)", { mb: limitMb, name: f.name }));
        continue;
      }
      insertAtCaret(imageHtml(p.url, f.name, p.width, p.height));
    }
  };

  const addFiles = async (files: FileList | File[] | null) => {
    if (!files) return;
    let list = atts;
    const inline = textImageBytes();
    for (const f of [...files]) {
      if (list.length + forwardedCount >= MAX_ATTACHMENTS) {
        toast.error(t("Bir postaya en çok 50 ek eklenebilir ({name} eklenmedi)", { name: f.name }));
        break;
      }
      const total = list.reduce((n, a) => n + a.size, 0) + originalBytes + inline + f.size;
      if (total > limitMb * MB) {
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

  /** Pasted files become images in the text or attachments; pasted HTML is made safe first. */
  const onPaste = (e: ClipboardEvent<HTMLDivElement>) => {
    const files = [...e.clipboardData.files];
    if (files.length) {
      e.preventDefault();
      rememberCaret();
      const images = files.filter((f) => isInlineType(f.type));
      const others = files.filter((f) => !isInlineType(f.type));
      void addInlineImages(images).then(() => (others.length ? addFiles(others) : undefined));
      return;
    }
    const html = e.clipboardData.getData("text/html");
    if (!html) return;
    e.preventDefault();
    const clean = sanitizeRich(html, { remoteImages: true });
    const probe = document.createElement("div");
    probe.innerHTML = clean;
    if ((probe.textContent ?? "").trim() || probe.querySelector("img")) document.execCommand("insertHTML", false, clean);
    else document.execCommand("insertText", false, e.clipboardData.getData("text/plain"));
  };

  return { rememberCaret, toBody, addInlineImages, addFiles, onPaste };
}
