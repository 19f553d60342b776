// The address book: a searchable, group-filtered list on the left (paged by 200, with a
// multi-selection started from a row's avatar) and the chosen contact, or the editor, on the
// right. Groups, import and export open dialogs of their own.

import { useEffect, useMemo, useState } from "react";
import { keepPreviousData, useInfiniteQuery, useQuery } from "@tanstack/react-query";
import { errorText } from "../core/api";
import { t } from "../core/i18n";
import { useShell } from "../core/shell";
import { toast } from "../core/ui";
import { exportFile, fetchGroups, fetchPage, groupsKey, pageKey } from "./addressBook";
import { displayName, mailTargets, rowLine, type Contact } from "./contactModel";
import { confirmDelete, openGroupMenu } from "./contactActions";
import { ContactEditor } from "./ContactEditor";
import { ContactView } from "./ContactView";
import { ExportDialog, GroupsDialog, ImportDialog, saveExport } from "./ContactDialogs";
import { Avatar } from "../mail";
import "./organizer.css";

type Dialog = "groups" | "import" | "export" | null;

export function ContactsScreen() {
  const shell = useShell();
  const acc = shell.acc?.id ?? "";
  const asked = shell.view.kind === "contacts" ? shell.view.contactId : undefined;
  const [typed, setTyped] = useState("");
  const [q, setQ] = useState("");
  const [group, setGroup] = useState<string | null>(null);
  const [current, setCurrent] = useState<string | null>(asked ?? null);
  const [editing, setEditing] = useState<"new" | string | null>(null);
  const [picked, setPicked] = useState<Set<string> | null>(null);
  const [dialog, setDialog] = useState<Dialog>(null);

  useEffect(() => {
    const h = setTimeout(() => setQ(typed.trim()), 200);
    return () => clearTimeout(h);
  }, [typed]);
  useEffect(() => {
    if (asked) {
      setCurrent(asked);
      setEditing(null);
    }
  }, [asked]);

  const groups = useQuery({ queryKey: groupsKey(acc), queryFn: () => fetchGroups(acc), enabled: !!acc });
  const list = useInfiniteQuery({
    queryKey: pageKey(acc, q, group),
    queryFn: ({ pageParam }) => fetchPage(acc, q, group, pageParam),
    initialPageParam: 0,
    getNextPageParam: (last) => (last.offset + last.items.length < last.total ? last.offset + last.items.length : undefined),
    placeholderData: keepPreviousData,
    enabled: !!acc,
  });
  const items = useMemo(() => list.data?.pages.flatMap((p) => p.items) ?? [], [list.data]);
  const first = list.data?.pages[0];
  const groupList = groups.data ?? [];
  const chosen = useMemo(() => (picked ? items.filter((c) => picked.has(c.id)) : []), [items, picked]);

  const toggle = (id: string) =>
    setPicked((p) => {
      const next = new Set(p ?? []);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next.size ? next : null;
    });

  const writeTo = (people: Contact[]) => {
    const to = mailTargets(people).map((x) => x.address);
    if (!to.length) return toast.error(t("Seçilen kişilerin e-posta adresi yok"));
    shell.openCompose({ to });
  };

  const exportPicked = async () => {
    try {
      const f = await exportFile(acc, { format: "vcard", ids: chosen.map((c) => c.id) });
      await saveExport(f);
    } catch (e) {
      toast.error(errorText(e));
    }
  };

  const empty = q ? t("Aramanıza uyan kişi yok.") : group ? t("Bu grupta kişi yok.") : t("Henüz kişi yok. Sağ üstten yeni kişi ekleyin ya da dosyadan içe aktarın.");

  return (
    <section className="contacts-screen" data-screen="contacts" aria-label={t("Kişiler")}>
      <div className="contacts-list">
        <header className="contacts-head">
          <h2 className="screen-title">
            {t("Kişiler")} {first && <span className="muted">({first.count})</span>}
          </h2>
          <div className="contacts-tools">
            <button type="button" className="primary" onClick={() => (setEditing("new"), setCurrent(null))}>
              {t("Yeni kişi")}
            </button>
            <button type="button" onClick={() => setDialog("groups")}>
              {t("Gruplar")}
            </button>
            <button type="button" onClick={() => setDialog("import")}>
              {t("İçe aktar")}
            </button>
            <button type="button" onClick={() => setDialog("export")}>
              {t("Dışa aktar")}
            </button>
          </div>
          <input type="search" className="contacts-search" placeholder={t("Kişilerde ara")} aria-label={t("Kişilerde ara")} value={typed} onChange={(e) => setTyped(e.target.value)} />
          <div className="chips" role="tablist" aria-label={t("Gruplar")}>
            <button type="button" role="tab" aria-selected={group === null} className={group === null ? "chip active" : "chip"} onClick={() => setGroup(null)}>
              {t("Tümü")}
            </button>
            {groupList.map((g) => (
              <button key={g.id} type="button" role="tab" aria-selected={group === g.id} className={group === g.id ? "chip active" : "chip"} onClick={() => setGroup(g.id)}>
                {g.name} <span className="muted">{g.count}</span>
              </button>
            ))}
            {groupList.length > 0 && (
              <button type="button" role="tab" aria-selected={group === "none"} className={group === "none" ? "chip active" : "chip"} onClick={() => setGroup("none")}>
                {t("Grupsuz")}
              </button>
            )}
          </div>
        </header>
        {picked && (
          <div className="selection-bar" role="toolbar" aria-label={t("{n} seçili", { n: chosen.length })}>
            <strong>{t("{n} seçili", { n: chosen.length })}</strong>
            <button type="button" onClick={() => writeTo(chosen)}>
              {t("E-posta yaz")}
            </button>
            <button type="button" onClick={(e) => openGroupMenu(e.currentTarget, acc, groupList, chosen, () => setDialog("groups"))}>
              {t("Gruba ekle / çıkar")}
            </button>
            <button type="button" onClick={() => void exportPicked()}>
              {t("Seçilenleri dışa aktar")}
            </button>
            <button type="button" className="danger" onClick={() =>
                void confirmDelete(acc, chosen).then((ok) => {
                  if (!ok) return;
                  if (current && picked?.has(current)) setCurrent(null);
                  setPicked(null);
                })
              }>
              {t("Sil")}
            </button>
            <button type="button" onClick={() => setPicked(null)}>
              {t("Seçimi kaldır")}
            </button>
          </div>
        )}
        {list.isError && !items.length ? (
          <p className="empty" role="alert">
            {errorText(list.error)}
          </p>
        ) : !items.length && !list.isPending ? (
          <p className="empty">{empty}</p>
        ) : (
          <ul className="contact-rows" aria-label={t("Kişiler")}>
            {items.map((c) => (
              <li key={c.id} className={c.id === current && !editing ? "contact-row selected" : "contact-row"} data-contact={c.id}>
                <Avatar name={displayName(c)} address={c.emails[0]?.value} size={32} checked={!!picked?.has(c.id)} label={displayName(c)} onClick={() => toggle(c.id)} />
                <button type="button" className="contact-row-main" onClick={() => (picked ? toggle(c.id) : (setCurrent(c.id), setEditing(null)))}>
                  <span className="contact-name">{c.name || displayName(c)}</span>
                  <span className="contact-line muted">{rowLine(c)}</span>
                </button>
              </li>
            ))}
          </ul>
        )}
        {first && items.length < first.total && (
          <button type="button" className="more" disabled={list.isFetchingNextPage} onClick={() => void list.fetchNextPage()}>
            {t("Daha fazla göster ({a} / {b})", { a: items.length, b: first.total })}
          </button>
        )}
      </div>
      <div className="contact-pane">
        {editing ? (
          <ContactEditor
            key={editing}
            acc={acc}
            id={editing === "new" ? null : editing}
            group={group}
            groups={groupList}
            onDone={(id) => {
              setEditing(null);
              if (id) setCurrent(id);
            }}
          />
        ) : current ? (
          <ContactView
            key={current}
            acc={acc}
            id={current}
            groups={groupList}
            onEdit={() => setEditing(current)}
            onWrite={(c) => writeTo([c])}
            onGroups={(el, c) => openGroupMenu(el, acc, groupList, [c], () => setDialog("groups"))}
            onDeleted={() => setCurrent(null)}
          />
        ) : (
          <p className="empty muted">{t("Bir kişi seçin")}</p>
        )}
      </div>
      {dialog === "groups" && <GroupsDialog acc={acc} groups={groupList} onClose={() => setDialog(null)} />}
      {dialog === "import" && <ImportDialog acc={acc} groups={groupList} onClose={() => setDialog(null)} />}
      {dialog === "export" && <ExportDialog acc={acc} groups={groupList} group={group && group !== "none" ? group : null} onClose={() => setDialog(null)} />}
    </section>
  );
}
