// The builder's grid: blocks as chips that are dragged (or picked and then
// placed with a click) into the cells of the rows, and each cell's padding,
// lines, alignment and background.

import { useState, type DragEvent } from "react";
import { t } from "../../../../core/i18n";
import { signatureKit as kit } from "../../../../compose";
import { Select } from "../../controls";

type Block = kit.Block;
const BLOCKS: { key: Block; label: string }[] = [
  { key: "name", label: "Ad soyad" },
  { key: "title", label: "Unvan" },
  { key: "company", label: "Şirket" },
  { key: "details", label: "İletişim" },
  { key: "social", label: "Sosyal medya" },
  { key: "logo", label: "Logo" },
];
const DRAG = "text/x-sigblock";
const SIDES = [
  ["t", "Üst"],
  ["r", "Sağ"],
  ["b", "Alt"],
  ["l", "Sol"],
] as const;

/** The grid with a block placed in a cell (before another block when given), or left out when no cell. */
export function placeBlock(g: kit.Grid, block: Block, cell: string | null, before?: Block): kit.Grid {
  const cells: Record<string, Block[]> = {};
  for (const [id, list] of Object.entries(g.cells)) cells[id] = list.filter((b) => b !== block);
  if (cell) {
    const list = cells[cell] ?? [];
    const at = before ? list.indexOf(before) : -1;
    cells[cell] = at >= 0 ? [...list.slice(0, at), block, ...list.slice(at)] : [...list, block];
  }
  return { ...g, cells };
}

export function GridEditor({ grid, onChange }: { grid: kit.Grid; onChange: (g: kit.Grid) => void }) {
  const [picked, setPicked] = useState<Block | null>(null);
  const [cellOpen, setCellOpen] = useState<string | null>(null);
  const used = new Set(Object.values(grid.cells).flat());
  const label = (b: Block) => t(BLOCKS.find((x) => x.key === b)!.label);
  const drop = (cell: string | null, before?: Block) => (e: DragEvent) => {
    const b = e.dataTransfer.getData(DRAG) as Block;
    if (!BLOCKS.some((x) => x.key === b)) return;
    e.preventDefault();
    e.stopPropagation();
    onChange(placeBlock(grid, b, cell, before));
  };
  const allow = (e: DragEvent) => [...e.dataTransfer.types].includes(DRAG) && e.preventDefault();
  const chip = (b: Block, cell: string | null) => (
    <span
      key={b}
      className={`chip${picked === b ? " on" : ""}`}
      draggable
      role="button"
      tabIndex={0}
      onDragStart={(e) => e.dataTransfer.setData(DRAG, b)}
      onDragOver={allow}
      onDrop={cell ? drop(cell, b) : undefined}
      onClick={(e) => {
        e.stopPropagation();
        setPicked(picked === b ? null : b);
      }}
    >
      {label(b)}
    </span>
  );
  const style = (id: string) => grid.style[id] ?? {};
  const setStyle = (id: string, st: kit.CellStyle) => onChange({ ...grid, style: { ...grid.style, [id]: st } });
  return (
    <div>
      <div className="grid-editor">
        {kit.GRID_ROWS.flat().map((id) => {
          const list = grid.cells[id] ?? [];
          const wide = kit.GRID_ROWS.find((r) => r.includes(id))!.length === 1;
          return (
            <div
              key={id}
              className={`grid-cell${wide ? " wide" : ""}`}
              data-cell={id}
              onDragOver={allow}
              onDrop={drop(id)}
              onClick={() => {
                if (picked) {
                  onChange(placeBlock(grid, picked, id));
                  setPicked(null);
                } else setCellOpen(cellOpen === id ? null : id);
              }}
            >
              {list.length ? list.map((b) => chip(b, id)) : <span className="muted">{picked ? t("Buraya taşı") : t("Boş")}</span>}
            </div>
          );
        })}
      </div>
      <div
        className="grid-unused"
        onDragOver={allow}
        onDrop={drop(null)}
        onClick={() => {
          if (picked) onChange(placeBlock(grid, picked, null));
          setPicked(null);
        }}
      >
        <strong>{t("İmzada kullanılmayanlar")}</strong> {BLOCKS.filter((b) => !used.has(b.key)).map((b) => chip(b.key, null))}
      </div>
      {cellOpen && (
        <fieldset className="cell-settings">
          <legend>{t("Hücre ayarları")}</legend>
          {SIDES.map(([k, name]) => {
            const st = style(cellOpen);
            const pad = `p${k}` as "pt";
            const bd = `b${k}` as "bt";
            const border = st[bd] ?? { w: 1, style: "none" as const, color: "accent" };
            return (
              <div className="builder-list-row" key={k}>
                <span>{t(name)}</span>
                <input type="number" aria-label={t("Boşluk")} min={0} max={60} value={st[pad] ?? 0} onChange={(e) => setStyle(cellOpen, { ...st, [pad]: Math.max(0, Math.min(60, Number(e.target.value) || 0)) })} />
                <Select
                  label={t("Çizgi")}
                  value={border.style}
                  onChange={(v) => setStyle(cellOpen, { ...st, [bd]: { ...border, style: v } })}
                  options={[
                    { value: "none", label: t("Yok") },
                    { value: "solid", label: t("Düz") },
                    { value: "dashed", label: t("Kesikli") },
                    { value: "dotted", label: t("Noktalı") },
                  ]}
                />
                <input type="number" aria-label={t("Kalınlık")} min={1} max={8} value={border.w} onChange={(e) => setStyle(cellOpen, { ...st, [bd]: { ...border, w: Math.max(1, Math.min(8, Number(e.target.value) || 1)) } })} />
                <button type="button" aria-pressed={border.color === "accent"} className={border.color === "accent" ? "on" : ""} onClick={() => setStyle(cellOpen, { ...st, [bd]: { ...border, color: "accent" } })}>
                  {t("Vurgu")}
                </button>
                <input type="color" aria-label={t("Çizgi rengi")} value={/^#[0-9a-f]{6}$/i.test(border.color) ? border.color : "#007BDC"} onChange={(e) => setStyle(cellOpen, { ...st, [bd]: { ...border, color: e.target.value } })} />
              </div>
            );
          })}
          <div className="builder-list-row">
            <Select
              label={t("Dikey hiza")}
              value={style(cellOpen).valign ?? "top"}
              onChange={(v) => setStyle(cellOpen, { ...style(cellOpen), valign: v })}
              options={[
                { value: "top", label: t("Üst") },
                { value: "middle", label: t("Orta") },
                { value: "bottom", label: t("Alt") },
              ]}
            />
            <span>{t("Arka plan rengi")}</span>
            <input type="color" aria-label={t("Arka plan rengi")} value={style(cellOpen).bg ?? "#F1F5F9"} onChange={(e) => setStyle(cellOpen, { ...style(cellOpen), bg: e.target.value })} />
            <button type="button" onClick={() => setStyle(cellOpen, {})}>
              {t("Sıfırla")}
            </button>
          </div>
        </fieldset>
      )}
    </div>
  );
}
