// The attachments of a continued draft: fetched from the service into the panel's own
// attachments (or, for a panel brought back, those it had not loaded yet), with the
// question a save or send asks while they are missing.

import { useEffect, useMemo, useRef, useState, type Dispatch, type SetStateAction } from "react";
import { errorText, request } from "../core/api";
import { t } from "../core/i18n";
import { confirmDialog, toast } from "../core/ui";
import type { ComposeRequest, OwnAttachment } from "./request";

export type DraftAttsState = "idle" | "loading" | "failed";

export function useDraftAttachments(req: ComposeRequest, setAtts: Dispatch<SetStateAction<OwnAttachment[]>>) {
  const [state, setState] = useState<DraftAttsState>("idle");
  const [attemptNo, setAttemptNo] = useState(0);
  const stateRef = useRef(state);
  stateRef.current = state;
  /** Set once the attachments arrived: the panel counts as it opened only from then on. */
  const loaded = useRef(false);
  const pending = useMemo(() => {
    const later = req.restore?.loadAtts;
    if (later && later.indices.length) return later;
    const src = req.source;
    if (req.mode !== "draft" || !src?.attachments?.length || req.restore) return null;
    return { folder: src.folder ?? "drafts", uid: src.uid, indices: src.attachments.map((a) => a.index) };
  }, [req]);

  useEffect(() => {
    const want = pending;
    if (!want) return;
    let live = true;
    setState("loading");
    request<{ attachments?: OwnAttachment[] }>(
      "GET",
      `/v1/accounts/${encodeURIComponent(req.accId)}/draft-attachments?folder=${encodeURIComponent(want.folder)}&uid=${want.uid}&only=${want.indices.join(",")}`,
      undefined,
      { timeoutMs: 180000 },
    )
      .then((r) => {
        if (!live) return;
        setAtts((a) => [...(r.attachments ?? []), ...a]);
        loaded.current = true;
        setState("idle");
      })
      .catch((e) => {
        if (!live) return;
        setState("failed");
        toast.error(t("Taslaktaki ekler yüklenemedi: {err}", { err: errorText(e) }));
      });
    return () => {
      live = false;
    };
  }, [pending, attemptNo, req.accId, setAtts]);
  const retry = () => setAttemptNo((n) => n + 1);

  /** Whether a save or send may go on while the attachments are not here yet. */
  const gate = async (): Promise<boolean> => {
    const now = stateRef.current;
    if (now === "idle") return true;
    if (now === "loading") {
      toast.error(t("Taslaktaki ekler yükleniyor, birkaç saniye sonra tekrar deneyin"));
      return false;
    }
    const r = await confirmDialog({
      title: t("Taslaktaki ekler yüklenemedi"),
      text: t("Devam ederseniz posta, taslaktaki {n} ek OLMADAN kaydedilir/gönderilir.", { n: pending?.indices.length ?? 0 }),
      confirmLabel: t("Eksiz devam et"),
      extra: { label: t("Tekrar dene"), value: "retry" },
    });
    if (r === "retry") retry();
    if (r !== true) return false;
    stateRef.current = "idle";
    setState("idle");
    return true;
  };

  return { state, pending, loaded, retry, gate };
}
