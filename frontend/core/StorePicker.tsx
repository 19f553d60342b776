// The file store picker: browse the account's WebDAV store and choose a
// folder (saving into it) or a file (attaching it).

import { useEffect, useState } from "react";
import { errorText } from "./api";
import { formatSize } from "./datetime";
import { crumbs, listStore, type StoreEntry } from "./fileStore";
import { t } from "./i18n";
import { Spinner } from "./ui";

export function StorePicker({
  accountId,
  title,
  mode,
  onPick,
  onClose,
}: {
  accountId: string;
  title: string;
  mode: "folder" | "file";
  onPick: (path: string) => void;
  onClose: () => void;
}) {
  const [path, setPath] = useState("");
  const [entries, setEntries] = useState<StoreEntry[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    setEntries(null);
    setError(null);
    listStore(accountId, path)
      .then((l) => live && setEntries(l))
      .catch((e) => live && setError(errorText(e)));
    return () => {
      live = false;
    };
  }, [accountId, path]);
  return (
    <div className="overlay" onKeyDown={(e) => e.key === "Escape" && (e.stopPropagation(), onClose())}>
      <div className="dialog store-picker" role="dialog" aria-modal="true" aria-label={title}>
        <h2>{title}</h2>
        <nav className="store-crumbs" aria-label={t("Depo")}>
          <button type="button" onClick={() => setPath("")}>
            {t("Depo")}
          </button>
          {crumbs(path).map(([label, p]) => (
            <span key={p}>
              {" / "}
              <button type="button" onClick={() => setPath(p)}>
                {label}
              </button>
            </span>
          ))}
        </nav>
        <div className="store-list">
          {error ? (
            <p className="settings-error">{error}</p>
          ) : !entries ? (
            <Spinner />
          ) : entries.length === 0 ? (
            <p className="muted">{t("Bu klasör boş.")}</p>
          ) : (
            <ul>
              {entries.map((e) => (
                <li key={e.path}>
                  <button type="button" disabled={!e.dir && mode === "folder"} onClick={() => (e.dir ? setPath(e.path) : onPick(e.path))}>
                    {e.dir ? "📁 " : "📄 "}
                    {e.name}
                    {!e.dir && e.size != null ? <span className="muted"> · {formatSize(e.size)}</span> : null}
                  </button>
                </li>
              ))}
            </ul>
          )}
        </div>
        <div className="dialog-buttons">
          <button type="button" onClick={onClose}>
            {t("Vazgeç")}
          </button>
          {mode === "folder" && (
            <button type="button" className="primary" onClick={() => onPick(path)}>
              {t("Bu klasöre kaydet")}
            </button>
          )}
        </div>
      </div>
    </div>
  );
}
