// "Dosya deposundan ekle": a file of the account's WebDAV store, fetched by
// the service, becomes an attachment of the message being written. Shown
// only while a store is connected.

import { useState } from "react";
import { errorText, request } from "../core/api";
import { storePath, useStoreConnection } from "../core/fileStore";
import { t } from "../core/i18n";
import { StorePicker } from "../core/StorePicker";
import { toast } from "../core/ui";

interface Fetched {
  filename: string;
  contentType: string;
  content: string;
}

/** A fetched store file as a File. */
export function fetchedFile(f: Fetched): File {
  const bin = atob(f.content);
  const bytes = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++) bytes[i] = bin.charCodeAt(i);
  return new File([bytes], f.filename, { type: f.contentType || "application/octet-stream" });
}

export function StoreAttach({ accId, onFiles, button }: { accId: string; onFiles: (files: File[]) => void; button: (label: string, run: () => void) => React.ReactNode }) {
  const q = useStoreConnection(accId);
  const [open, setOpen] = useState(false);
  if (!q.data) return null;
  const pick = async (path: string) => {
    setOpen(false);
    try {
      const f = await request<Fetched>("POST", `${storePath(accId)}/fetch`, { path }, { timeoutMs: 180000 });
      onFiles([fetchedFile(f)]);
    } catch (e) {
      toast.error(errorText(e));
    }
  };
  return (
    <>
      {button(t("Dosya deposundan ekle"), () => setOpen(true))}
      {open && <StorePicker accountId={accId} mode="file" title={t("Depodan dosya ekle")} onPick={(p) => void pick(p)} onClose={() => setOpen(false)} />}
    </>
  );
}
