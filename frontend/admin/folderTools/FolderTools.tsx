// The folder tools: clean-up of old mail, the sender sweep, folder
// information and moving a folder. The bulk tools count first (a dry run that
// returns the folder's snapshot) and run against that snapshot, so nothing
// outside the counted set is touched; a refused run counts again.

import { useEffect, useMemo, useState } from "react";
import { useQuery, useQueryClient, type QueryClient } from "@tanstack/react-query";
import { errorText, get, request } from "../../core/api";
import { formatSize } from "../../core/datetime";
import { t } from "../../core/i18n";
import { qk } from "../../core/query";
import { useShell } from "../../core/shell";
import { FormDialog, Spinner, toast } from "../../core/ui";
import { accPath, displayName, findFolder, foldersQuery, type Folder } from "../../mail";
import { openAdminDialog, type AdminDialog } from "../dialogs";
import { FolderPicker } from "../FolderPicker";
import { canWriteRules } from "../rules/ruleModel";
import { rulesQuery } from "../rules/rulesApi";
import "../admin.css";
import { AGES, countTemplate, followPath, formatCount, moveParents, sweepDestination, type DryRun } from "./toolsModel";

type Tool = Exclude<AdminDialog, { kind: "quickRule" | "ruleEditor" }>;

/** After a clean-up or sweep, successful or not: folders, lists and storage are read again. */
function refreshAfterBulk(qc: QueryClient, accId: string) {
  const acc = qk.account(accId);
  void Promise.all(["folders", "list", "storage", "search", "starred", "thread"].map((k) => qc.invalidateQueries({ queryKey: [...acc, k] }))).catch(() => {});
}

function useFolders(accId: string): Folder[] {
  const q = useQuery(foldersQuery(accId));
  return useMemo(() => (Array.isArray(q.data) ? q.data : []), [q.data]);
}

export default function FolderTools({ d, onClose }: { d: Tool; onClose: () => void }) {
  const folders = useFolders(d.accId);
  const f = findFolder(folders, d.folder) ?? (folders.length ? undefined : null);
  if (f === null) return <FormDialog title={t("Klasör")} submitLabel={t("Kapat")} canSubmit={false} onSubmit={() => {}} onClose={onClose}><Spinner /></FormDialog>;
  if (!f) return null;
  if (d.kind === "sweep") return <Sweep d={d} f={f} folders={folders} onClose={onClose} />;
  if (d.kind === "info") return <FolderInfo accId={d.accId} f={f} onClose={onClose} />;
  if (d.kind === "move") return <MoveFolder accId={d.accId} f={f} folders={folders} onClose={onClose} />;
  return <Cleanup accId={d.accId} f={f} folders={folders} onClose={onClose} />;
}

/** The dry run of a bulk tool, repeated whenever its body changes; never cached. */
function useDryRun(accId: string, path: "cleanup" | "sweep", body: Record<string, unknown> | null) {
  const key = body ? JSON.stringify(body) : "";
  const [state, setState] = useState<{ key: string; result?: DryRun; error?: string } | null>(null);
  const [round, setRound] = useState(0);
  useEffect(() => {
    if (!body) return setState(null);
    let live = true;
    setState({ key });
    request<DryRun>("POST", `${accPath(accId)}/folders/${path}`, { ...body, dryRun: true }, { timeoutMs: 90000 })
      .then((r) => live && setState({ key, result: r }))
      .catch((e) => live && setState({ key, error: errorText(e) }));
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key, round]);
  const current = state && state.key === key ? state : null;
  return { counting: !!body && (!current || (!current.result && !current.error)), result: current?.result, error: current?.error, recount: () => setRound((n) => n + 1) };
}

function CountBox({ counting, result, error, kind }: { counting: boolean; result?: DryRun; error?: string; kind: "move" | "clean" }) {
  if (counting) return <p className="count-box">{t("sayılıyor…")}</p>;
  if (error) return <p className="count-box field-error">{error}</p>;
  if (!result || result.count === 0) return null;
  const [before, after] = t(countTemplate(result, kind)).split("{n}");
  return (
    <p className="count-box" data-count={result.count}>
      {before}
      <b>{formatCount(result.count)}</b>
      {after}
    </p>
  );
}

/**
 * The real run against the dry run's snapshot. Success is reported by `done`;
 * a failure shows its text and `failed` clears the confirmation and counts
 * again. Folders, lists and storage are read again either way.
 */
async function runBulk(o: {
  qc: QueryClient;
  accId: string;
  path: "cleanup" | "sweep";
  body: Record<string, unknown>;
  dry: DryRun;
  setBusy: (b: boolean) => void;
  done: (n: number) => void;
  failed: () => void;
}): Promise<void> {
  o.setBusy(true);
  try {
    const out = await request<{ count: number }>(
      "POST",
      `${accPath(o.accId)}/folders/${o.path}`,
      { ...o.body, uidNext: o.dry.uidNext, uidValidity: o.dry.uidValidity, expect: o.dry.count, permanent: o.dry.permanent },
      { timeoutMs: 600000 },
    );
    o.done(out?.count ?? 0);
  } catch (e) {
    toast.error(errorText(e));
    o.failed();
  } finally {
    o.setBusy(false);
    refreshAfterBulk(o.qc, o.accId);
  }
}

// --- clean up old messages ---------------------------------------------------------------

function Cleanup({ accId, f, folders, onClose }: { accId: string; f: Folder; folders: Folder[]; onClose: () => void }) {
  const qc = useQueryClient();
  const archive = folders.find((x) => x.role === "archive");
  const inTrash = f.role === "trash";
  const archiveOffered = !!archive && archive.path !== f.path;
  const [days, setDays] = useState(365);
  const [action, setAction] = useState<"archive" | "trash">(archiveOffered ? "archive" : "trash");
  const [sure, setSure] = useState(false);
  const [busy, setBusy] = useState(false);
  const body = useMemo(() => ({ folder: f.path, days, action: inTrash ? "trash" : action }), [f.path, days, action, inTrash]);
  const dry = useDryRun(accId, "cleanup", body);
  useEffect(() => setSure(false), [days]);
  const r = dry.result;
  const permanent = !!r?.permanent && r.count > 0;
  const run = () =>
    r &&
    runBulk({
      qc,
      accId,
      path: "cleanup",
      body,
      dry: r,
      setBusy,
      done: (n) => {
        toast.ok(
          r.permanent
            ? t("{n} posta kalıcı olarak silindi", { n: formatCount(n) })
            : body.action === "archive"
              ? t("{n} posta Arşiv'e taşındı", { n: formatCount(n) })
              : t("{n} posta Çöp Kutusu'na taşındı", { n: formatCount(n) }),
        );
        onClose();
      },
      failed: () => {
        setSure(false);
        dry.recount();
      },
    });
  const label = busy ? t("İşleniyor…") : permanent ? t("Kalıcı olarak sil") : body.action === "archive" ? t("Arşiv'e taşı") : t("Çöp Kutusu'na taşı");
  return (
    <FormDialog
      title={t("Eski postaları temizle")}
      className={`folder-tool${permanent ? " danger" : ""}`}
      submitLabel={label}
      canSubmit={!busy && !dry.counting && !!r && r.count > 0 && (!permanent || sure)}
      onSubmit={() => void run()}
      onClose={onClose}
    >
      <p className="dialog-text">
        "{displayName(f)}"{t(" klasöründeki eski postaları toplu olarak taşır. Tarih, postanın size ulaştığı tarihtir. Alt klasörlere dokunulmaz.")}
      </p>
      <label className="field">
        <span>{t("Hangi postalar?")}</span>
        <select value={days} onChange={(e) => setDays(Number(e.target.value))}>
          {AGES.map((a) => (
            <option key={a.days} value={a.days}>
              {t(a.label)}
            </option>
          ))}
        </select>
      </label>
      {!inTrash && (
        <label className="field">
          <span>{t("Ne yapılsın?")}</span>
          <select value={action} onChange={(e) => setAction(e.target.value === "archive" ? "archive" : "trash")}>
            {archiveOffered && <option value="archive">{t("Arşiv'e taşı")}</option>}
            <option value="trash">{t("Çöp Kutusu'na taşı")}</option>
          </select>
        </label>
      )}
      <CountBox counting={dry.counting} result={r} error={dry.error} kind="clean" />
      {r && r.count === 0 && !dry.counting && <p className="count-box">{t("Bu süreden eski posta yok")}</p>}
      {permanent && (
        <>
          <p className="field-error">{t("Çöp Kutusu'ndaki bu postalar kalıcı olarak silinir. Bu işlem geri alınamaz.")}</p>
          <label className="check">
            <input type="checkbox" checked={sure} onChange={(e) => setSure(e.target.checked)} />
            <span>{t("{n} postanın kalıcı olarak silineceğini anladım", { n: formatCount(r!.count) })}</span>
          </label>
        </>
      )}
    </FormDialog>
  );
}

// --- clean up a sender -----------------------------------------------------------------------

function Sweep({ d, f, folders, onClose }: { d: Extract<Tool, { kind: "sweep" }>; f: Folder; folders: Folder[]; onClose: () => void }) {
  const qc = useQueryClient();
  const shell = useShell();
  const rules = useQuery({ ...rulesQuery(d.accId), enabled: true });
  const archive = folders.find((x) => x.role === "archive");
  const addr = d.from.address.toLowerCase();
  const [keepLatest, setKeepLatest] = useState(true);
  const [action, setAction] = useState<"trash" | "archive" | "folder">("trash");
  const [to, setTo] = useState("");
  const [sure, setSure] = useState(false);
  const [busy, setBusy] = useState(false);
  const body = useMemo(
    () => (action === "folder" && !to ? null : { folder: f.path, from: addr, keepLatest, action, ...(action === "folder" ? { to } : {}) }),
    [f.path, addr, keepLatest, action, to],
  );
  useEffect(() => setSure(false), [keepLatest, action, to]);
  const dry = useDryRun(d.accId, "sweep", body);
  const r = dry.result;
  const targets = folders
    .filter((x) => x.selectable !== false && x.path !== f.path && x.role !== "trash" && x.role !== "drafts" && x.role !== "sent")
    .map((x) => ({ folder: x }));
  const toLabel = action === "folder" ? displayName(findFolder(folders, to) ?? { path: to }) : "";
  const dest = sweepDestination(action, toLabel);
  const acc = shell.accounts.find((a) => a.id === d.accId);
  const run = () =>
    r &&
    body &&
    runBulk({
      qc,
      accId: d.accId,
      path: "sweep",
      body,
      dry: r,
      setBusy,
      done: (n) => {
        const offerRule = canWriteRules(rules.data) && !(acc && acc.filtersBlocked === true);
        const quick = () => openAdminDialog({ kind: "quickRule", accId: d.accId, folder: d.folder, uid: d.uid, from: d.from, subject: d.subject });
        toast.ok(t("{addr} adresinden gelen {n} posta taşındı", { addr, n: formatCount(n) }), {
          ms: 9000,
          ...(offerRule ? { action: { label: t("Bundan sonrakiler için kural oluştur"), run: quick } } : {}),
        });
        onClose();
      },
      failed: () => {
        setSure(false);
        dry.recount();
      },
    });
  return (
    <FormDialog
      title={t("Bu gönderenden gelenleri temizle")}
      className="folder-tool"
      submitLabel={busy ? t("İşleniyor…") : t("{n} postayı taşı", { n: formatCount(r?.count ?? 0) })}
      canSubmit={!busy && !dry.counting && !!r && r.count > 0 && sure}
      onSubmit={() => void run()}
      onClose={onClose}
    >
      <p className="dialog-text">
        "{displayName(f)}"{t(" klasöründe yalnız bu adresten gelen postalar taşınır. Başka gönderenlere ve alt klasörlere dokunulmaz.")}
      </p>
      <p className="sweep-sender">
        {d.from.name && d.from.name.toLowerCase() !== addr && <b>{d.from.name} </b>}
        &lt;{addr}&gt;
      </p>
      <label className="check">
        <input type="checkbox" checked={keepLatest} onChange={(e) => setKeepLatest(e.target.checked)} />
        <span>{t("En yeni posta kalsın")}</span>
      </label>
      <label className="field">
        <span>{t("Nereye taşınsın?")}</span>
        <select value={action} onChange={(e) => setAction(e.target.value as "trash" | "archive" | "folder")}>
          <option value="trash">{t("Çöp Kutusu")}</option>
          {archive && archive.path !== f.path && <option value="archive">{t("Arşiv")}</option>}
          <option value="folder">{t("Klasör…")}</option>
        </select>
      </label>
      {action === "folder" && <FolderPicker label={t("Hedef klasör")} entries={targets} value={to} onChange={setTo} />}
      <CountBox counting={dry.counting} result={r} error={dry.error} kind="move" />
      {r && r.count === 0 && !dry.counting && <p className="count-box">{keepLatest ? t("Taşınacak başka posta yok (yalnız en yenisi var)") : t("Bu gönderenden posta yok")}</p>}
      {r && r.count > 0 && (
        <label className="check">
          <input type="checkbox" checked={sure} onChange={(e) => setSure(e.target.checked)} />
          <span>{t("{addr} adresinden gelen {n} postanın {dest} taşınacağını onaylıyorum", { addr, n: formatCount(r.count), dest })}</span>
        </label>
      )}
    </FormDialog>
  );
}

// --- folder information --------------------------------------------------------------------

interface Info {
  total: number;
  unread: number;
  size: number | null;
  subfolders: number;
  oldest: string | null;
  newest: string | null;
}

function FolderInfo({ accId, f, onClose }: { accId: string; f: Folder; onClose: () => void }) {
  const q = useQuery({
    queryKey: [...qk.account(accId), "folder-info", f.path],
    queryFn: () => get<Info>(`${accPath(accId)}/folders/info?path=${encodeURIComponent(f.path)}`, { timeoutMs: 90000 }),
    staleTime: 30000,
  });
  const when = (s: string | null) => (s ? new Date(s).toLocaleString(undefined, { dateStyle: "long", timeStyle: "short" }) : "—");
  const i = q.data;
  return (
    <div className="overlay" onKeyDown={(e) => e.key === "Escape" && (e.stopPropagation(), onClose())}>
      <div className="dialog folder-info" role="dialog" aria-modal="true" aria-label={t("Klasör bilgisi")}>
        <h2>
          {t("Klasör bilgisi")}: {displayName(f)}
        </h2>
        {q.isPending ? (
          <Spinner />
        ) : q.isError ? (
          <p className="field-error">{errorText(q.error)}</p>
        ) : (
          <dl className="info-tiles">
            <div><dt>{t("Posta")}</dt><dd>{formatCount(i!.total)}</dd></div>
            <div className={i!.unread > 0 ? "hot" : ""}><dt>{t("Okunmamış")}</dt><dd>{formatCount(i!.unread)}</dd></div>
            <div><dt>{t("Kapladığı alan")}</dt><dd>{typeof i!.size === "number" ? formatSize(i!.size) : t("hesaplanamadı")}</dd></div>
            <div><dt>{t("Alt klasör")}</dt><dd>{formatCount(i!.subfolders)}</dd></div>
            <div><dt>{t("En eski posta")}</dt><dd>{when(i!.oldest)}</dd></div>
            <div><dt>{t("En yeni posta")}</dt><dd>{when(i!.newest)}</dd></div>
          </dl>
        )}
        <div className="dialog-buttons">
          <button type="button" className="primary" autoFocus onClick={onClose}>
            {t("Kapat")}
          </button>
        </div>
      </div>
    </div>
  );
}

// --- move a folder -----------------------------------------------------------------------

const TOP = "\u0000top";

function MoveFolder({ accId, f, folders, onClose }: { accId: string; f: Folder; folders: Folder[]; onClose: () => void }) {
  const qc = useQueryClient();
  const shell = useShell();
  const [parent, setParent] = useState("");
  const [busy, setBusy] = useState(false);
  const entries = moveParents(folders, f).map((p) => (p ? { folder: p } : { folder: { path: TOP } as Folder, label: t("Klasörlerim (en üst düzey)") }));
  const move = async () => {
    setBusy(true);
    try {
      const r = await request<{ path: string }>("PATCH", `${accPath(accId)}/folders`, { path: f.path, parent: parent === TOP ? "" : parent });
      const v = shell.view;
      if (r?.path && v.kind === "mail" && !v.virtual && shell.acc?.id === accId) {
        const next = followPath(v.folder, f.path, r.path, f.delimiter || ".");
        if (next) shell.setView({ kind: "mail", folder: next });
      }
      toast.ok(t("Klasör taşındı"));
      onClose();
    } catch (e) {
      toast.error(errorText(e));
    } finally {
      setBusy(false);
      void qc.invalidateQueries({ queryKey: qk.folders(accId) });
      void qc.invalidateQueries({ queryKey: qk.rules(accId) });
    }
  };
  return (
    <FormDialog
      title={t("\"{name}\" klasörünü taşı", { name: displayName(f) })}
      className="folder-tool"
      submitLabel={busy ? t("Taşınıyor…") : t("Taşı")}
      canSubmit={!busy && !!parent}
      onSubmit={() => void move()}
      onClose={onClose}
    >
      <p className="dialog-text">
        {t("Klasör, içindeki postalar ve alt klasörleriyle birlikte seçtiğiniz yere taşınır. Bu klasöre taşıyan kurallarınız da yeni yere göre güncellenir.")}
      </p>
      <FolderPicker label={t("Yeni yeri")} entries={entries} value={parent} onChange={setParent} />
    </FormDialog>
  );
}
