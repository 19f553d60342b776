// Folders: which folders the folder list shows (the subscription in the service).

import { useState } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { request } from "../../../core/api";
import { t, useLanguage } from "../../../core/i18n";
import { qk } from "../../../core/query";
import { useShell } from "../../../core/shell";
import { compareFolders, displayName, type Folder } from "../../../mail";
import { act, Card, Row, Switch } from "../controls";
import type { SectionProps } from "../sections";

export default function Folders({ accountId }: SectionProps) {
  useLanguage();
  const qc = useQueryClient();
  const shell = useShell();
  const [busy, setBusy] = useState<string | null>(null);
  const list = (shell.folders as Folder[])
    .filter((f) => f.selectable !== false && f.role !== "inbox" && f.path.toUpperCase() !== "INBOX")
    .sort(compareFolders);
  const toggle = async (f: Folder, on: boolean) => {
    if (busy) return;
    setBusy(f.path);
    const ok = await act(() => request("POST", `/v1/accounts/${encodeURIComponent(accountId)}/folders/subscription`, { path: f.path, subscribed: on }));
    if (ok) await qc.invalidateQueries({ queryKey: qk.folders(accountId) });
    setBusy(null);
  };
  return (
    <Card title={t("Klasörler")}>
      {list.length === 0 && <p className="muted">{t("Gösterilecek klasör yok")}</p>}
      {list.map((f) => {
        const name = displayName(f);
        return (
          <Row key={f.path} label={name} hint={f.role ? t("Sistem klasörü") : t("{n} posta", { n: f.total ?? 0 })}>
            <Switch label={t("{folder} kenar çubuğunda", { folder: name })} checked={f.subscribed !== false} disabled={busy === f.path} onChange={(v) => void toggle(f, v)} />
          </Row>
        );
      })}
    </Card>
  );
}
