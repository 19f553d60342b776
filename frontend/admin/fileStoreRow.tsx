// The reading pane's "Dosya deposuna kaydet" on an attachment row, offered
// while the account has a file store connected.

import { useState } from "react";
import { errorText, request } from "../core/api";
import { storePath, useStoreConnection } from "../core/fileStore";
import { t } from "../core/i18n";
import { StorePicker } from "../core/StorePicker";
import { toast } from "../core/ui";
import { attachmentRowExtras, type PaneContext } from "../mail";

function SaveToStore({ ctx, index, name }: { ctx: PaneContext; index: number; name: string }) {
  const q = useStoreConnection(ctx.account);
  const [picking, setPicking] = useState(false);
  if (!q.data) return null;
  const save = async (dir: string) => {
    setPicking(false);
    try {
      const r = await request<{ path: string }>("POST", `${storePath(ctx.account)}/save-attachment`, { folder: ctx.folder, uid: ctx.uid, index, dir }, { timeoutMs: 180000 });
      toast.ok(t("Depoya kaydedildi: {path}", { path: r.path }));
    } catch (e) {
      toast.error(errorText(e));
    }
  };
  return (
    <>
      <button type="button" aria-label={t("{name} dosyasını depoya kaydet", { name })} onClick={() => setPicking(true)}>
        {t("Dosya deposuna kaydet")}
      </button>
      {picking && (
        <StorePicker accountId={ctx.account} mode="folder" title={`"${name}"${t(" nereye kaydedilsin?")}`} onPick={(dir) => void save(dir)} onClose={() => setPicking(false)} />
      )}
    </>
  );
}

let registered = false;
/** Adds the button to every attachment row; once per page. */
export function registerFileStoreRow(): void {
  if (registered) return;
  registered = true;
  attachmentRowExtras.add((ctx, att) => <SaveToStore ctx={ctx} index={att.index} name={att.filename || t("ek")} />);
}
