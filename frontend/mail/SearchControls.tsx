// The message list's search controls: the filter button and the save button
// of the header, the scope bar and the notes of a search, the filter panel
// with its chips, and the empty state and footer of the results.

import { useRef, useState, type ReactNode, type RefObject } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { serverNow } from "../core/clock";
import { errorText } from "../core/api";
import { t } from "../core/i18n";
import { FormDialog, openMenu, toast, usePopover, type MenuItem } from "../core/ui";
import { saveSearch } from "./savedSearches";
import {
  activeCount,
  addDays,
  customRange,
  DATE_PRESETS,
  dateChip,
  defaultSavedName,
  hasFilter,
  makeSaved,
  MAX_DAY,
  MAX_FIELD,
  MAX_SAVED,
  MAX_SAVED_NAME,
  MIN_DAY,
  MIN_QUERY,
  newSavedId,
  presetName,
  presetSince,
  scopeName,
  SIZE_PRESETS,
  sizeName,
  type TextScope,
} from "./searchModel";
import { searchNow, type ListSearch } from "./useListSearch";

export function FilterButton({ s }: { s: ListSearch }) {
  const n = activeCount(s.filters, s.q, s.attachments);
  const label = n ? t("Süzgeçler ({n} açık)", { n }) : t("Süzgeçler");
  return (
    <button type="button" className={`filter-button${n ? " on" : ""}`} aria-expanded={s.panelOpen} title={label} aria-label={label} onClick={() => s.setPanelOpen(!s.panelOpen)}>
      ⛉ {t("Süzgeçler")}
      {n > 0 && <span className="badge">{n}</span>}
    </button>
  );
}

// --- saving --------------------------------------------------------------------------------

export function SaveSearchButton(p: { account: string; folder: string; s: ListSearch; unseen: boolean; saved: number }) {
  const [open, setOpen] = useState(false);
  return (
    <>
      <button type="button" className="icon-button" title={t("Aramayı kaydet")} aria-label={t("Aramayı kaydet")} onClick={() => setOpen(true)}>
        ☆
      </button>
      {open && <SaveDialog {...p} onClose={() => setOpen(false)} />}
    </>
  );
}

function SaveDialog(p: { account: string; folder: string; s: ListSearch; unseen: boolean; saved: number; onClose: () => void }) {
  const qc = useQueryClient();
  const full = p.saved >= MAX_SAVED;
  const [name, setName] = useState(() => defaultSavedName(p.s.q, p.s.filters));
  const [error, setError] = useState(full ? t("En çok {n} arama kaydedilebilir", { n: MAX_SAVED }) : "");
  const [busy, setBusy] = useState(false);
  const submit = async () => {
    setBusy(true);
    setError("");
    try {
      const entry = makeSaved(newSavedId(), name, p.folder, { q: p.s.q, filters: p.s.filters, attachments: p.s.attachments, unseen: p.unseen }, new Date(serverNow()));
      const stored = await saveSearch(qc, p.account, entry);
      if (!stored) {
        setError(t("En çok {n} arama kaydedilebilir", { n: MAX_SAVED }));
        setBusy(false);
        return;
      }
      toast.ok(t("Arama kaydedildi: sol menüde \"Kayıtlı aramalar\""));
      p.onClose();
    } catch (e) {
      setError(errorText(e));
      setBusy(false);
    }
  };
  return (
    <FormDialog title={t("Aramayı kaydet")} submitLabel={t("Kaydet")} canSubmit={!full && !!name.trim() && !busy} onSubmit={() => void submit()} onClose={p.onClose}>
      <label className="field">
        <span>{t("Arama adı")}</span>
        <input autoFocus maxLength={MAX_SAVED_NAME} value={name} onChange={(e) => setName(e.target.value)} />
      </label>
      <p className="dialog-text">{t("Sol menüdeki \"Kayıtlı aramalar\" bölümünden tek tıkla açılır. Tarih süzgeci \"Son 7 gün\" gibiyse her gün güncel kalır.")}</p>
      {error && (
        <p className="form-error" role="alert">
          {error}
        </p>
      )}
    </FormDialog>
  );
}

// --- scope bar and notes -------------------------------------------------------------------

export function ScopeBar({ all, folderName, setAll }: { all: boolean; folderName: string; setAll: (on: boolean) => void }) {
  return (
    <div className="search-scope" role="radiogroup" aria-label={t("Arama kapsamı")}>
      <label>
        <input type="radio" name="search-scope" checked={!all} onChange={() => setAll(false)} />
        {t("Bu klasörde")} <strong>{folderName}</strong>
      </label>
      <label>
        <input type="radio" name="search-scope" checked={all} onChange={() => setAll(true)} />
        {t("Tüm posta kutusunda")}
      </label>
    </div>
  );
}

export function SearchNotes(p: { bodyRunning: boolean; bodyPartial: boolean; wholePartial: boolean }) {
  return (
    <>
      {p.bodyRunning && (
        <div className="search-note" role="status">
          <span className="spinner small" aria-hidden="true" /> {t("Posta metinlerinde de aranıyor…")}
        </div>
      )}
      {!p.bodyRunning && p.bodyPartial && (
        <div className="search-note warn" role="status">
          {t("Posta metinlerindeki arama zaman sınırına takıldı; bazı sonuçlar eksik olabilir. Aramayı daraltmak için daha belirgin bir kelime deneyin.")}
        </div>
      )}
      {p.wholePartial && (
        <div className="search-note warn" role="status">
          {t("Klasör çok olduğu için arama ilk 80 klasörle ya da 25 saniyeyle sınırlı kaldı. Aramayı daraltın ya da bir klasör seçip orada arayın.")}
        </div>
      )}
    </>
  );
}

export function SearchEmpty({ folderName, wholeMailbox, searchAll }: { folderName: string; wholeMailbox: boolean; searchAll: (() => void) | null }) {
  return (
    <div className="list-state" data-empty="1">
      {!wholeMailbox && searchAll ? (
        <>
          <strong>{t("{f} klasöründe bulunamadı", { f: folderName })}</strong>
          <button type="button" onClick={searchAll}>
            {t("Tüm posta kutusunda ara")}
          </button>
        </>
      ) : (
        <>
          <strong>{t("Sonuç bulunamadı")}</strong>
          <p>{t("Farklı bir kelimeyle deneyin.")}</p>
        </>
      )}
    </div>
  );
}

export function SearchFooter({ searchAll }: { searchAll: () => void }) {
  return (
    <div className="list-more search-footer">
      {t("Aradığınızı bulamadınız mı?")}{" "}
      <button type="button" className="link-button" onClick={searchAll}>
        {t("Tüm posta kutusunda ara")}
      </button>
    </div>
  );
}

// --- the filter panel ----------------------------------------------------------------------

function Chip(p: { label: string; value?: string; on: boolean; onOpen: (el: HTMLButtonElement) => void; onRemove?: () => void; chipRef?: RefObject<HTMLButtonElement | null>; title?: string }) {
  return (
    <span className={`filter-chip${p.on ? " on" : ""}`}>
      <button type="button" ref={p.chipRef} aria-pressed={p.on} title={p.title} onClick={(e) => p.onOpen(e.currentTarget)}>
        {p.value ? `${p.label}: ${p.value}` : p.label}
      </button>
      {p.on && p.onRemove && (
        <button type="button" className="filter-chip-remove" aria-label={t("{f} süzgecini kaldır", { f: p.label })} title={t("{f} süzgecini kaldır", { f: p.label })} onClick={p.onRemove}>
          ×
        </button>
      )}
    </span>
  );
}

function Popover({ toggle, label, onClose, children }: { toggle: RefObject<HTMLElement | null>; label: string; onClose: () => void; children: ReactNode }) {
  const ref = useRef<HTMLDivElement>(null);
  usePopover(ref, onClose, { toggle, followsFocus: false, opener: toggle.current });
  const r = toggle.current?.getBoundingClientRect();
  return (
    <div ref={ref} className="filter-popover" role="dialog" aria-label={label} style={r ? { left: r.left, top: r.bottom + 4 } : undefined}>
      {children}
    </div>
  );
}

function TextChip({ label, value, typed, set }: { label: string; value: string; typed: string; set: (v: string) => void }) {
  const ref = useRef<HTMLButtonElement>(null);
  const [open, setOpen] = useState(false);
  const close = () => {
    setOpen(false);
    ref.current?.focus();
  };
  return (
    <>
      <Chip label={label} value={value} on={!!value} chipRef={ref} onOpen={() => setOpen(!open)} onRemove={() => set("")} />
      {open && (
        <Popover toggle={ref} label={label} onClose={() => setOpen(false)}>
          <input
            autoFocus
            aria-label={label}
            placeholder={t("ad ya da adres")}
            maxLength={MAX_FIELD}
            value={typed}
            onChange={(e) => set(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "Enter") {
                e.preventDefault();
                searchNow();
                close();
              }
            }}
          />
          <p className="hint">{t("Yazdıkça aranır. Bitirmek için Enter.")}</p>
        </Popover>
      )}
    </>
  );
}

function DateChip({ s }: { s: ListSearch }) {
  const ref = useRef<HTMLButtonElement>(null);
  const [custom, setCustom] = useState(false);
  const now = new Date(serverNow());
  const f = s.filters;
  const on = !!(f.since || f.before);
  const [start, setStart] = useState(f.since ?? "");
  const [end, setEnd] = useState(f.before ? addDays(f.before, -1) : "");
  const range = customRange(start, end);
  const menu = (el: HTMLElement) => {
    const items: MenuItem[] = [
      { label: t("Her zaman"), checked: !on, onSelect: () => s.setFilters({ since: null, before: null }) },
      ...DATE_PRESETS.map((p) => ({
        label: presetName(p),
        checked: f.since === presetSince(p, now) && !f.before,
        onSelect: () => s.setFilters({ since: presetSince(p, now), before: null }),
      })),
      { label: "", separator: true },
      {
        label: t("Özel aralık…"),
        onSelect: () => {
          setStart(f.since ?? "");
          setEnd(f.before ? addDays(f.before, -1) : "");
          setCustom(true);
        },
      },
    ];
    openMenu(el, items, t("Tarih"));
  };
  return (
    <>
      <Chip label={on ? dateChip(f.since, f.before, now) : t("Tarih")} on={on} chipRef={ref} onOpen={menu} onRemove={() => s.setFilters({ since: null, before: null })} />
      {custom && (
        <Popover toggle={ref} label={t("Özel aralık…")} onClose={() => setCustom(false)}>
          <form
            onSubmit={(e) => {
              e.preventDefault();
              if ("error" in range) return;
              s.setFilters(range);
              setCustom(false);
              ref.current?.focus();
            }}
          >
            <label className="field">
              <span>{t("Başlangıç")}</span>
              <input type="date" min={MIN_DAY} max={MAX_DAY} value={start} onChange={(e) => setStart(e.target.value)} />
            </label>
            <label className="field">
              <span>{t("Bitiş (dahil)")}</span>
              <input type="date" min={MIN_DAY} max={MAX_DAY} value={end} onChange={(e) => setEnd(e.target.value)} />
            </label>
            {"error" in range && (
              <p className="form-error" role="alert">
                {range.error}
              </p>
            )}
            <button type="submit" className="primary" disabled={"error" in range || (!start && !end)}>
              {t("Uygula")}
            </button>
          </form>
        </Popover>
      )}
    </>
  );
}

export function FilterPanel({ s, folderName }: { s: ListSearch; folderName: string }) {
  const f = s.filters;
  const any = hasFilter(f) || s.attachments || f.scope !== "all";
  const sizeMenu = (el: HTMLElement) =>
    openMenu(
      el,
      [
        { label: t("Her boyut"), checked: !f.larger, onSelect: () => s.setFilters({ larger: null }) },
        ...SIZE_PRESETS.map((kb) => ({ label: sizeName(kb), checked: f.larger === kb, onSelect: () => s.setFilters({ larger: kb }) })),
      ],
      t("Boyut"),
    );
  const scopeMenu = (el: HTMLElement) =>
    openMenu(
      el,
      [
        { label: t("Arama kutusundaki metin"), header: true },
        ...(["all", "subject", "body", "everything"] as TextScope[]).map((v) => ({ label: scopeName(v), checked: f.scope === v, onSelect: () => s.setFilters({ scope: v }) })),
      ],
      t("Arama kutusundaki metin"),
    );
  return (
    <div className="filter-panel" role="group" aria-label={t("Arama süzgeçleri")}>
      <TextChip label={t("Kimden")} value={f.from} typed={s.typed.from} set={(from) => s.setFilters({ from })} />
      <TextChip label={t("Kime")} value={f.to} typed={s.typed.to} set={(to) => s.setFilters({ to })} />
      <DateChip s={s} />
      <Chip label={t("Yıldızlı")} on={f.flagged} onOpen={() => s.setFilters({ flagged: !f.flagged })} />
      <Chip label={t("Ekli")} on={s.attachments} onOpen={() => s.setAttachments(!s.attachments)} />
      <Chip label={f.larger ? sizeName(f.larger) : t("Boyut")} on={!!f.larger} onOpen={sizeMenu} onRemove={() => s.setFilters({ larger: null })} />
      <Chip
        label={scopeName(f.scope)}
        on={f.scope !== "all" && s.q.length >= MIN_QUERY}
        title={t("Arama kutusundaki metin nerede aransın")}
        onOpen={scopeMenu}
        onRemove={() => s.setFilters({ scope: "all" })}
      />
      {any ? (
        <button type="button" className="link-button" onClick={s.clearFilters}>
          {t("Süzgeçleri temizle")}
        </button>
      ) : (
        <span className="filter-place" title={t("Arama bu klasörde yapılır ({folder}).", { folder: folderName })}>
          {t("{folder} içinde", { folder: folderName })}
        </span>
      )}
    </div>
  );
}
