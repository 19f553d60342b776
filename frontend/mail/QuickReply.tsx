// The quick reply box under a message: a one-line invitation that opens into
// a plain text area. The reply gets the quote (and the signature when one
// applies) and goes through the same send queue as the compose panels.

import { useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { accountPath, get, request } from "../core/api";
import { formatDate, formatTime } from "../core/datetime";
import { t } from "../core/i18n";
import type { ComposeInit } from "../core/openers";
import { queryClient, qk } from "../core/query";
import { htmlToText } from "../core/safeHtml";
import { getSettings } from "../core/settings";
import { useShell, type Account } from "../core/shell";
import { confirmDialog, toast } from "../core/ui";
import { useIdentities } from "../core/useIdentities";
import { mentionsAttachment, type SourceMessage } from "../compose/model";
import type { ComposeRequest } from "../compose/request";
import { windowLabel } from "../core/bridge";
import { relaySend } from "../compose/relay";
import { queueSend } from "../compose/sendQueue";
import { rowKey } from "./listModel";
import type { Detail } from "./queries";
import {
  boxHeight,
  forget,
  quickRecipients,
  quickSendBody,
  replyIdentities,
  recall,
  recipientProblem,
  remember,
  reopenRequest,
  replyName,
  replySignature,
  shortList,
  type QuickMode,
  type QuickState,
} from "./quickReply";
import "./quickReply.css";
import { useAlive } from "../core/useAlive";

const MIN_HEIGHT = 64;

const when = (iso: string) => {
  const d = new Date(iso);
  return Number.isNaN(d.getTime()) ? "" : `${formatDate(d)}, ${formatTime(d)}`;
};

async function suspended(accId: string): Promise<boolean> {
  try {
    const r = await queryClient.fetchQuery({
      queryKey: qk.sending(accId),
      queryFn: () => get<{ suspended?: { email?: boolean; domain?: boolean } }>(`${accountPath(accId)}/sending-status`),
      staleTime: 60000,
    });
    return !!(r?.suspended?.email || r?.suspended?.domain);
  } catch {
    return false;
  }
}

async function bounced(accId: string, recipients: string[]): Promise<Array<{ address: string; reason?: string }>> {
  try {
    const r = await request<{ suppressed?: Array<{ address?: unknown; reason?: unknown }> }>("POST", `${accountPath(accId)}/suppression-check`, {
      recipients: recipients.slice(0, 100),
    });
    return (r?.suppressed ?? [])
      .filter((x) => typeof x?.address === "string" && x.address)
      .map((x) => ({ address: x.address as string, reason: typeof x.reason === "string" ? x.reason : undefined }));
  } catch {
    return [];
  }
}

export interface QuickReplyProps {
  account: Account;
  folder: string;
  uid: number;
  detail: Detail;
}

export default function QuickReply({ account, folder, uid, detail }: QuickReplyProps) {
  const shell = useShell();
  const key = rowKey(account.id, folder, uid);
  const [st, setSt] = useState<QuickState>(() => recall(key));
  const [busy, setBusy] = useState(false);
  const area = useRef<HTMLTextAreaElement>(null);
  const alive = useAlive();
  const sending = useRef(false);

  useEffect(() => remember(key, st), [key, st]);

  const source = useMemo(() => ({ ...detail, folder: detail.folder ?? folder }) as unknown as SourceMessage, [detail, folder]);
  const people = useMemo(() => quickRecipients(source, account.email), [source, account.email]);
  const mode: QuickMode = people.offerAll ? st.mode : "reply";
  const fields = mode === "replyAll" ? people.all : people.reply;

  const idList = useIdentities(account.id);
  const ids = useMemo(() => replyIdentities(idList), [idList.identities, idList.prefs]); // eslint-disable-line react-hooks/exhaustive-deps
  const idsLoading = !idList.loaded;
  const withSig = !!replySignature(ids);

  // The text area follows its content up to its maximum height.
  useLayoutEffect(() => {
    const el = area.current;
    if (!el) return;
    el.style.height = "auto";
    el.style.height = `${boxHeight(el.scrollHeight, MIN_HEIGHT)}px`;
  }, [st.text, st.open]);

  const update = (p: Partial<QuickState>) => setSt((s) => ({ ...s, ...p }));
  const clear = () => {
    forget(key);
    if (alive.current) setSt({ text: "", mode: "reply", open: false });
  };
  const expand = () => {
    update({ open: true });
    setTimeout(() => area.current?.focus(), 0);
  };

  const s = getSettings();
  const input = (text: string) => ({ account, source, mode, text, ids, settings: s });
  const reopen = (r: ComposeRequest) => shell.openCompose({ ...r, account: r.accId } as unknown as ComposeInit);

  const openFull = (text: string) => {
    reopen(reopenRequest(input(text)));
    clear();
  };

  const forward = () => shell.openCompose({ account: account.id, mode: "forward", source: { folder, uid }, detail });

  const send = async () => {
    if (sending.current) return;
    if (idsLoading) return void toast.info(t("İmza bilgisi yükleniyor…"));
    const text = st.text;
    sending.current = true;
    setBusy(true);
    try {
      const problem = recipientProblem(fields);
      if (problem) return void toast.error(t(problem.text, problem.vars));
      if (await suspended(account.id)) return void toast.error(t("Hesabınız şu an gönderime kapalı. Destek ile iletişime geçin."));
      const hits = await bounced(account.id, [...fields.to, ...fields.cc]);
      if (hits.length) {
        const first = hits[0];
        const ok = await confirmDialog({
          title: t("Geri dönen adres"),
          text: t("{addr} adresine gönderilen postalar daha önce geri döndü ({reason}). Yine de gönderilsin mi?", { addr: first.address, reason: first.reason ?? "" }),
          confirmLabel: t("Yine de gönder"),
        });
        if (ok !== true) return;
      }
      if (mentionsAttachment(text)) {
        const r = await confirmDialog({
          title: t("Ek eklemeyi unutmuş olabilir misiniz?"),
          text: t("Metinde bir ekten söz ediyorsunuz ama posta eksiz."),
          confirmLabel: t("Eksiz gönder"),
          extra: { label: t("Ek ekle"), value: "add" },
        });
        if (r === "add") return void openFull(text);
        if (r !== true) return;
      }
      const x = input(text);
      // Only the main window sends; a message window relays to its queue.
      const queue = windowLabel() === "main" ? queueSend : relaySend;
      void queue(account.id, quickSendBody({ ...x, when, toText: htmlToText }), reopenRequest(x), reopen);
      clear();
    } finally {
      sending.current = false;
      if (alive.current) setBusy(false);
    }
  };

  const discard = async () => {
    if (st.text.trim()) {
      const ok = await confirmDialog({ title: t("Yanıt silinsin mi?"), text: t("Yazdığınız metin kaybolur."), confirmLabel: t("Sil"), danger: true });
      if (ok !== true) return;
    }
    clear();
  };

  const onKey = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key === "Enter" && (e.ctrlKey || e.metaKey)) {
      e.preventDefault();
      void send();
    } else if (e.key === "Escape" && !st.text) {
      e.preventDefault();
      e.stopPropagation();
      update({ open: false });
    }
  };

  if (!st.open) {
    return (
      <div className="quick-reply collapsed" data-quick="collapsed">
        <button type="button" className="quick-invite" onClick={expand}>
          {t("{name} adlı kişiye yanıt yazın…", { name: replyName(source) || t("(gönderen yok)") })}
        </button>
        <button type="button" onClick={forward}>
          {t("İlet")}
        </button>
      </div>
    );
  }

  return (
    <section className="quick-reply" data-quick="open" aria-label={t("Hızlı yanıt")}>
      <div className="quick-head">
        {people.offerAll ? (
          <span className="quick-modes" role="group">
            <button type="button" aria-pressed={mode === "reply"} onClick={() => update({ mode: "reply" })}>
              {t("Yanıtla")}
            </button>
            <button type="button" aria-pressed={mode === "replyAll"} onClick={() => update({ mode: "replyAll" })}>
              {t("Tümünü yanıtla")}
            </button>
          </span>
        ) : (
          <strong className="quick-mode">{t("Yanıt")}</strong>
        )}
        <span className="quick-to" data-quick="to">
          {t("Kime: {x}", { x: shortList(fields.to) })}
          {fields.cc.length > 0 && (
            <>
              {" · "}
              {t("Bilgi: {x}", { x: shortList(fields.cc) })}
            </>
          )}
        </span>
      </div>
      <textarea
        ref={area}
        aria-label={t("Hızlı yanıt")}
        placeholder={t("Yanıtınızı yazın…")}
        value={st.text}
        readOnly={busy}
        style={{ maxHeight: 280 }}
        onChange={(e) => update({ text: e.target.value })}
        onKeyDown={onKey}
      />
      <div className="quick-foot">
        <button
          type="button"
          className="primary"
          disabled={idsLoading || busy}
          title={idsLoading ? t("İmza bilgisi yükleniyor…") : undefined}
          onClick={() => void send()}
        >
          {t("Gönder")}
        </button>
        <button type="button" disabled={busy} onClick={() => openFull(st.text)}>
          {t("Tam pencerede aç")}
        </button>
        <button type="button" disabled={busy} onClick={() => void discard()}>
          {t("Vazgeç")}
        </button>
        <span className="quick-hint">
          {withSig ? t("İmzanız ve alıntı eklenir") : t("Alıntı eklenir")}
          {" · "}
          <kbd>Ctrl+Enter</kbd>
        </span>
      </div>
    </section>
  );
}
