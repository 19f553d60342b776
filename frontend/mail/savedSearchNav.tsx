// The folder menu's saved searches: one entry per saved search, which opens
// its folder and hands the search to the list; its menu opens, renames and
// deletes (with undo).

import { useQueryClient } from "@tanstack/react-query";
import { errorText } from "../core/api";
import { t } from "../core/i18n";
import { useShell } from "../core/shell";
import { openMenu, toast } from "../core/ui";
import { askForName } from "./FolderMenu";
import type { Folder } from "./folders";
import { removeSavedSearch, renameSavedSearch, storeSavedSearches, useSavedSearches } from "./savedSearches";
import { MAX_SAVED_NAME, type SavedSearch } from "./searchModel";
import { handSavedSearch } from "./useListSearch";

export interface SavedEntry {
  key: string;
  label: string;
  title: string;
  onOpen: () => void;
  onMenu: (at: { x: number; y: number }) => void;
}

export function useSavedSearchEntries(account: string, folders: Folder[]): SavedEntry[] {
  const shell = useShell();
  const qc = useQueryClient();
  const list = useSavedSearches(account);

  const open = (s: SavedSearch) => {
    const exists = s.folder.toLowerCase() === "inbox" || folders.some((f) => f.path === s.folder);
    if (!exists) toast.info(t("Bu aramanın klasörü artık yok; Gelen Kutusu'nda aranıyor"));
    const folder = exists ? s.folder : "inbox";
    handSavedSearch(account, folder, { ...s, folder });
    shell.setView({ kind: "mail", folder });
  };
  const remove = (s: SavedSearch) =>
    void removeSavedSearch(qc, account, s.id)
      .then((before) =>
        toast.ok(t("Kayıtlı arama silindi"), {
          action: { label: t("Geri al"), run: () => void storeSavedSearches(qc, account, before).catch((e) => toast.error(errorText(e))) },
        }),
      )
      .catch((e) => toast.error(errorText(e)));

  const entries = list.map((s) => ({
    key: `saved:${s.id}`,
    label: s.name,
    title: t("Aranan: {q}", { q: s.q }),
    onOpen: () => open(s),
    onMenu: (at: { x: number; y: number }) =>
      openMenu(
        at,
        [
          { label: t("Aç"), onSelect: () => open(s) },
          {
            label: t("Adını değiştir"),
            onSelect: () =>
              askForName({
                title: t("Kayıtlı aramanın adı"),
                label: t("Arama adı"),
                initial: s.name,
                save: (name) => renameSavedSearch(qc, account, s.id, [...name.trim()].slice(0, MAX_SAVED_NAME).join("")),
              }),
          },
          { label: t("Sil"), danger: true, onSelect: () => remove(s) },
        ],
        s.name,
      ),
  }));
  return entries;
}
