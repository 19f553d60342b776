// The quarantine screen ("Karantina"): held incoming mail and outgoing mail
// the service refused, page by page, with the reasons, a safe preview,
// release, delete and the trusted or blocked sender lists.

import { useEffect, useMemo, useState } from "react";
import { useInfiniteQuery, useQuery, useQueryClient } from "@tanstack/react-query";
import { errorText, get, request } from "../../core/api";
import { formatListDate } from "../../core/datetime";
import { t, useLanguage } from "../../core/i18n";
import { invalidateFolderLists } from "../../core/listCache";
import { qk } from "../../core/query";
import { useShell } from "../../core/shell";
import { confirmDialog, openMenu, Spinner, toast } from "../../core/ui";
import { accPath, BodyFrame } from "../../mail";
import { deleteInBatches, domainPattern, parseSender, REASONS, reasonLabel, REFUSALS, releaseRefusal, RISK, type Dir, type QItem, type QPage } from "./quarantineModel";
import "../admin.css";

const T = { timeoutMs: 60000 };

function useQuarantine(accId: string, dir: Dir) {
  return useInfiniteQuery({
    queryKey: qk.quarantine(accId, dir),
    initialPageParam: 0,
    queryFn: ({ pageParam }) => get<QPage>(`${accPath(accId)}/quarantine/${dir}?offset=${pageParam}`, T),
    getNextPageParam: (p: QPage) => (p?.pagination?.has_next ? p.pagination.next_offset ?? undefined : undefined),
    retry: false,
  });
}

export function QuarantineScreen({ dir: initial }: { dir?: Dir }) {
  useLanguage();
  const shell = useShell();
  const qc = useQueryClient();
  const accId = shell.acc?.id ?? "";
  const [dir, setDir] = useState<Dir>(initial ?? "incoming");
  const [selected, setSelected] = useState<Set<string>>(new Set());
  const [seenNow, setSeenNow] = useState<Set<string>>(new Set());
  const [preview, setPreview] = useState<QItem | null>(null);
  const [deleting, setDeleting] = useState(false);
  useEffect(() => setDir(initial ?? "incoming"), [initial]);
  useEffect(() => {
    setSelected(new Set());
    setPreview(null);
  }, [dir, accId]);
  const q = useQuarantine(accId, dir);
  const items = useMemo(() => (q.data?.pages ?? []).flatMap((p) => p?.quarantines ?? []), [q.data]);
  const total = q.data?.pages[0]?.pagination?.total_records ?? items.length;
  const high = items.filter((i) => i.risk === "high").length;
  const deletable = dir === "incoming" ? items.filter((i) => i.can_delete) : [];
  const key = (i: QItem) => String(i.mail_id);

  const reread = () => qc.invalidateQueries({ queryKey: qk.quarantine(accId, dir) });
  const listAdd = async (kind: "whitelist" | "blacklist", pattern: string) => {
    try {
      await request("POST", `${accPath(accId)}/${kind}`, { pattern });
      toast.ok(kind === "whitelist" ? t("Güvenilen gönderenlere eklendi") : t("Engellenen gönderenlere eklendi"));
      // The settings' cached sender lists, whatever they are named there.
      void qc.invalidateQueries({ queryKey: [...qk.account(accId), "list2"] });
    } catch (e) {
      toast.error(errorText(e));
    }
  };

  const release = async (it: QItem) => {
    const s = parseSender(it.from_name, it.from);
    const reasons = it.reasons ?? [];
    let trust = false;
    const incoming = dir === "incoming";
    const ok = await confirmDialog({
      title: incoming ? t("Posta serbest bırakılsın mı?") : t("Posta gönderilsin mi?"),
      text: (
        <div className="release-text">
          <p>
            <b>{it.subject || t("(konu yok)")}</b> — {s.name || s.address}
          </p>
          {reasons.length > 0 && (
            <p>
              {t("Karantina sebebi: {x}.", { x: reasons.map(reasonLabel).join(", ") })} {REASONS[reasons[0]] ? t(REASONS[reasons[0]].advice) : ""}
            </p>
          )}
          {incoming && s.address && (
            <label className="check">
              <input type="checkbox" onChange={(e) => (trust = e.target.checked)} />
              <span>{t("Göndereni güvenilenlere ekle ({addr})", { addr: s.address })}</span>
            </label>
          )}
        </div>
      ),
      confirmLabel: incoming ? t("Gelen kutusuna teslim et") : t("Gönder"),
    });
    if (ok !== true) return;
    try {
      await request("POST", `${accPath(accId)}/quarantine/release`, { qid: it.qid }, T);
      if (trust && s.address) await request("POST", `${accPath(accId)}/whitelist`, { pattern: s.address }).catch(() => {});
      toast.ok(incoming ? t("Posta gelen kutunuza teslim edildi") : t("Posta gönderildi"));
      if (preview && key(preview) === key(it)) setPreview(null);
    } catch (e) {
      toast.error(errorText(e));
    } finally {
      void reread();
      if (incoming) void invalidateFolderLists(qc, accId, "inbox").catch(() => {});
    }
  };

  const remove = async (list: QItem[]) => {
    if (deleting || !list.length) return;
    const one = list.length === 1 ? list[0] : null;
    const ok = await confirmDialog({
      title: one ? t("Posta karantinadan silinsin mi?") : t("{n} posta karantinadan silinsin mi?", { n: list.length }),
      text: (
        <>
          {one && (
            <p>
              <b>{one.subject}</b> — {parseSender(one.from_name, one.from).address}
            </p>
          )}
          <p>{t("Silinen posta geri getirilemez ve size teslim edilmez.")}</p>
        </>
      ),
      confirmLabel: t("Sil"),
      danger: true,
    });
    if (ok !== true) return;
    setDeleting(true);
    const r = await deleteInBatches(
      list.map((i) => i.mail_id),
      (mailIds) => request<{ deleted?: unknown[]; failed?: unknown[] }>("POST", `${accPath(accId)}/quarantine/delete`, { mailIds }, T),
    );
    setDeleting(false);
    if (r.deleted > 0) toast.ok(r.deleted === 1 ? t("Posta karantinadan silindi") : t("{n} posta karantinadan silindi", { n: r.deleted }));
    if (r.failed > 0) toast.error(r.deleted > 0 ? t("{n} posta silinemedi, biraz sonra tekrar deneyin", { n: r.failed }) : errorText(r.firstError ?? new Error(t("Hata"))));
    setSelected(new Set());
    if (preview && list.some((i) => key(i) === key(preview))) setPreview(null);
    void reread();
  };

  const rowMenu = (el: HTMLElement, it: QItem) => {
    const s = parseSender(it.from_name, it.from);
    openMenu(el, [
      { label: t("Göndereni güvenilenlere ekle"), disabled: !s.address, onSelect: () => void listAdd("whitelist", s.address) },
      { label: t("@{domain} alan adını güvenilenlere ekle", { domain: s.address.split("@")[1] ?? "" }), disabled: !s.address, onSelect: () => void listAdd("whitelist", domainPattern(s.address)) },
      { label: t("Göndereni engelle"), disabled: !s.address, onSelect: () => void listAdd("blacklist", s.address) },
      { label: t("Karantinadan sil"), danger: true, disabled: !it.can_delete, onSelect: () => void remove([it]) },
    ]);
  };

  const now = new Date();
  const allOn = deletable.length > 0 && deletable.every((i) => selected.has(key(i)));
  return (
    <section className="quarantine-screen" data-screen="quarantine" data-dir={dir} aria-label={t("Karantina")}>
      <header className="quarantine-head">
        <h2>{t("Karantina")}</h2>
        <p className="settings-lead">{t("Şüpheli bulunan postalar 30 gün burada bekler. Güvendiğiniz bir postayı serbest bırakabilirsiniz.")}</p>
        <div className="quarantine-bar">
          <div className="settings-choice" role="tablist" aria-label={t("Yön")}>
            {(["incoming", "outgoing"] as Dir[]).map((d) => (
              <button key={d} type="button" role="tab" aria-selected={dir === d} className={dir === d ? "on" : ""} onClick={() => setDir(d)}>
                {d === "incoming" ? t("Gelen") : t("Giden")}
              </button>
            ))}
          </div>
          {dir === "incoming" && selected.size > 0 && (
            <button type="button" className="danger" disabled={deleting} onClick={() => void remove(items.filter((i) => selected.has(key(i))))}>
              {t("Seçilenleri sil ({n})", { n: selected.size })}
            </button>
          )}
          <button type="button" disabled={q.isFetching} aria-busy={q.isFetching || undefined} onClick={() => void reread()}>
            {t("Yenile")}
          </button>
          <button type="button" className="link" onClick={() => shell.setView({ kind: "settings", section: "lists" })}>
            {t("Güvenilen / engellenen")}
          </button>
        </div>
        {q.isSuccess && (
          <div className="quarantine-counters">
            <span>
              {t("Bekleyen")}: <b data-counter="pending">{total}</b>
            </span>
            {dir === "incoming" && (
              <span className={high > 0 ? "hot" : ""}>
                {t("Yüksek risk")}: <b data-counter="high">{high}</b>
              </span>
            )}
          </div>
        )}
      </header>
      {q.isPending ? (
        <Spinner />
      ) : q.isError ? (
        <div className="empty-state">
          <h3>{t("Karantina yüklenemedi")}</h3>
          <p>{errorText(q.error)}</p>
        </div>
      ) : items.length === 0 ? (
        <div className="empty-state">
          <h3>{dir === "incoming" ? t("Karantina temiz") : t("Giden karantina temiz")}</h3>
          <p>{dir === "incoming" ? t("Şu an bekleyen şüpheli posta yok.") : t("Gönderdiğiniz postaların hepsi iletildi.")}</p>
        </div>
      ) : (
        <table className="quarantine-table">
          <thead>
            <tr>
              {deletable.length > 0 && (
                <th>
                  <input
                    type="checkbox"
                    aria-label={t("Tümünü seç")}
                    checked={allOn}
                    onChange={() => setSelected(allOn ? new Set() : new Set(deletable.map(key)))}
                  />
                </th>
              )}
              <th>{dir === "incoming" ? t("Gönderen") : t("Alıcı")}</th>
              <th>{t("Konu")}</th>
              <th>{t("Neden")}</th>
              {dir === "incoming" && <th>{t("Risk")}</th>}
              <th>{t("Tarih")}</th>
              <th />
            </tr>
          </thead>
          <tbody>
            {items.map((it) => {
              const s = parseSender(it.from_name, it.from);
              const seen = it.seen || seenNow.has(key(it));
              const refusal = releaseRefusal(it);
              return (
                <tr key={key(it)} data-qid={it.qid ?? ""} className={dir === "incoming" && !seen ? "unseen" : ""}>
                  {deletable.length > 0 && (
                    <td>
                      {it.can_delete && (
                        <input
                          type="checkbox"
                          aria-label={t("Seç")}
                          checked={selected.has(key(it))}
                          onChange={(e) =>
                            setSelected((x) => {
                              const y = new Set(x);
                              if (e.target.checked) y.add(key(it));
                              else y.delete(key(it));
                              return y;
                            })
                          }
                        />
                      )}
                    </td>
                  )}
                  <td title={s.differs ? `${s.address} · ${it.from}` : undefined}>
                    {dir === "incoming" ? (
                      <>
                        <div>
                          {seen && dir === "incoming" && (
                            <span className="seen-mark" title={t("Bu postaya daha önce baktınız")} aria-label={t("Bu postaya daha önce baktınız")}>
                              👁{" "}
                            </span>
                          )}
                          {s.name || s.address}
                        </div>
                        {s.name && <small>{s.address}</small>}
                      </>
                    ) : (
                      it.to ?? ""
                    )}
                  </td>
                  <td>{it.subject}</td>
                  <td className="reasons">
                    {it.type === "virus" && <span className="tag danger">{it.virus_name ? t("Virüs: {name}", { name: it.virus_name }) : t("Virüs")}</span>}
                    {(it.reasons ?? [])
                      .filter((r) => !(it.type === "virus" && r === "virus"))
                      .map((r) => (
                        <span key={r} className="tag" title={REASONS[r] ? t(REASONS[r].body) : undefined}>
                          {reasonLabel(r)}
                        </span>
                      ))}
                    {dir === "outgoing" && it.reason && <span className="tag">{REFUSALS[it.reason] ? t(REFUSALS[it.reason]) : it.reason}</span>}
                  </td>
                  {dir === "incoming" && <td className={`risk risk-${it.risk ?? ""}`}>{it.risk ? t(RISK[it.risk] ?? it.risk) : ""}</td>}
                  <td>{typeof it.time === "number" ? formatListDate(new Date(it.time * 1000), now) : ""}</td>
                  <td className="actions">
                    {it.qid && (
                      <button
                        type="button"
                        onClick={() => {
                          setPreview(it);
                          setSeenNow((x) => new Set(x).add(key(it)));
                        }}
                      >
                        {t("Görüntüle")}
                      </button>
                    )}
                    {refusal ? (
                      <button type="button" disabled title={refusal}>
                        {t("Serbest bırakılamaz")}
                      </button>
                    ) : (
                      <button type="button" className="primary" onClick={() => void release(it)}>
                        {dir === "incoming" ? t("Serbest bırak") : t("Gönder")}
                      </button>
                    )}
                    {dir === "incoming" && it.can_delete && (
                      <button type="button" className="danger" aria-label={t("Karantinadan sil")} disabled={deleting} onClick={() => void remove([it])}>
                        ✕
                      </button>
                    )}
                    {dir === "incoming" && (
                      <button type="button" aria-label={t("Diğer")} onClick={(e) => rowMenu(e.currentTarget, it)}>
                        ⋯
                      </button>
                    )}
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
      )}
      {q.hasNextPage && (
        <button type="button" className="load-more" disabled={q.isFetchingNextPage} onClick={() => void q.fetchNextPage()}>
          {t("Daha fazla yükle")}
        </button>
      )}
      {preview && (
        <Preview
          accId={accId}
          it={preview}
          dir={dir}
          onClose={() => setPreview(null)}
          onRelease={() => void release(preview)}
          onDelete={() => void remove([preview])}
        />
      )}
    </section>
  );
}

function Preview({ accId, it, dir, onClose, onRelease, onDelete }: { accId: string; it: QItem; dir: Dir; onClose: () => void; onRelease: () => void; onDelete: () => void }) {
  const q = useQuery({
    queryKey: [...qk.quarantine(accId, dir), "content", it.qid],
    queryFn: () => get<{ html: string }>(`${accPath(accId)}/quarantine-content?qid=${encodeURIComponent(it.qid ?? "")}`, T),
    retry: false,
  });
  const s = parseSender(it.from_name, it.from);
  const first = (it.reasons ?? [])[0];
  const info = first ? REASONS[first] : null;
  return (
    <div className="overlay" onKeyDown={(e) => e.key === "Escape" && (e.stopPropagation(), onClose())}>
      <div className="dialog quarantine-preview" role="dialog" aria-modal="true" aria-label={t("Karantinadaki posta")}>
        <h2>{t("Karantinadaki posta")}</h2>
        <p>
          <b>{it.subject}</b>
        </p>
        <p className="muted">
          {s.name || s.address} · {typeof it.time === "number" ? new Date(it.time * 1000).toLocaleString() : ""}
        </p>
        {info && (
          <div className={`banner ${it.risk === "high" ? "banner-error" : "banner-warn"}`}>
            <b>{t(info.label)}</b>
            <p>{t(info.body)}</p>
            <p>{t(info.advice)}</p>
          </div>
        )}
        <div className="quarantine-body">
          {q.isPending ? <Spinner /> : q.isError ? <p className="field-error">{errorText(q.error)}</p> : <BodyFrame html={q.data?.html ?? ""} remote={false} textSize="normal" onLink={() => {}} onHover={() => {}} />}
        </div>
        <p className="muted">{t("Güvenliğiniz için bu önizlemede bağlantılar açılmaz ve uzak resimler gösterilmez.")}</p>
        <div className="dialog-buttons">
          <button type="button" onClick={onClose}>
            {t("Kapat")}
          </button>
          {dir === "incoming" && it.can_delete && (
            <button type="button" className="danger" onClick={onDelete}>
              {t("Sil")}
            </button>
          )}
          {!releaseRefusal(it) && (
            <button type="button" className="primary" onClick={onRelease}>
              {t("Serbest bırak…")}
            </button>
          )}
        </div>
      </div>
    </div>
  );
}
