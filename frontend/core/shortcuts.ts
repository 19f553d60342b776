// The keyboard shortcuts of the main window, as data: the settings screen's
// list and the "?" cheat sheet both show this table, in the current language.

/** One shortcut: the action's text and the key caps to press (alternatives separated). */
export interface Shortcut {
  action: string;
  keys: string[][];
  /** Only with single-key shortcuts turned on (the `singleKeys` setting). */
  single?: boolean;
}

export const SHORTCUTS: Shortcut[] = [
  { action: "Yeni posta", keys: [["Ctrl", "N"]] },
  { action: "Ara", keys: [["Ctrl", "K"]] },
  { action: "Yanıtla", keys: [["Ctrl", "R"]] },
  { action: "Tümünü yanıtla", keys: [["Ctrl", "Shift", "R"]] },
  { action: "İlet", keys: [["Ctrl", "F"]] },
  { action: "Gönder", keys: [["Ctrl", "Enter"]] },
  { action: "Arşivle", keys: [["E"]] },
  { action: "Sil", keys: [["Del"]] },
  { action: "Okundu / okunmadı", keys: [["Ctrl", "Q"]] },
  { action: "Yıldızla / yıldızı kaldır", keys: [["S"]] },
  { action: "Etiketle", keys: [["L"]] },
  { action: "Konuşmayı sessize al", keys: [["M"]] },
  { action: "Konuşmayı aç / kapat", keys: [["→"], ["←"]] },
  { action: "Posta menüsü", keys: [["Shift", "F10"]] },
  { action: "Tümünü seç", keys: [["Ctrl", "A"]] },
  { action: "Sonraki / önceki", keys: [["↓"], ["↑"]] },
  { action: "Aralık seç", keys: [["Shift", "↓"], ["Shift", "↑"]] },
  { action: "Gelen kutusu", keys: [["Ctrl", "1"]] },
  { action: "Karantina", keys: [["Ctrl", "2"]] },
  { action: "Takvim", keys: [["Ctrl", "3"]] },
  { action: "Ayarlar", keys: [["Ctrl", ","]] },
  { action: "Bölgeler arasında geç", keys: [["F6"], ["Shift", "F6"]] },
  { action: "Kısayolları göster", keys: [["?"]] },
  { action: "Pencereyi kapat", keys: [["Esc"]] },
  { action: "Yanıtla", keys: [["R"]], single: true },
  { action: "Tümünü yanıtla", keys: [["A"]], single: true },
  { action: "İlet", keys: [["F"]], single: true },
  { action: "Yeni posta", keys: [["C"]], single: true },
  { action: "Sil", keys: [["#"]], single: true },
  { action: "Ara", keys: [["/"]], single: true },
];

/** The shortcuts in force: the single-key ones only when turned on. */
export function shortcutsInForce(singleKeys: boolean): Shortcut[] {
  return SHORTCUTS.filter((s) => !s.single || singleKeys);
}

/**
 * Whether a key at `el` belongs to what has it rather than to a window's shortcuts: a field
 * being typed into, a dialog or an open menu, or a place of `also` (a selector: a compose
 * window, a picker).
 */
export function keyHasOwner(el: Element | null | undefined, also = ""): boolean {
  const owners = "input, textarea, select, [contenteditable=''], [contenteditable='true'], [role=dialog], [role=alertdialog], [role=menu]";
  return !!el?.closest(also ? `${owners}, ${also}` : owners);
}

/** Whether a key press carries no modifier (Shift aside, which some layouts need for ? # /). */
export function plainKey(e: Pick<KeyboardEvent, "ctrlKey" | "metaKey" | "altKey">): boolean {
  return !e.ctrlKey && !e.metaKey && !e.altKey;
}
