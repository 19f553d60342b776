// Telling whether a link in a message body is drawn so that what the reader
// sees may not be its text: the test the IBAN and telephone links pass before
// their value is copied.

/**
 * Whether a link is drawn so that its visible text may not be what it carries:
 * generated content around it, hidden or faint, tiny, or covered by another element.
 */
export function linkDisguised(el: Element): boolean {
  const view = el.ownerDocument?.defaultView;
  if (!view) return false;
  const style = view.getComputedStyle(el);
  const generated = (p: "::before" | "::after") => {
    const c = view.getComputedStyle(el, p).content;
    return !!c && c !== "none" && c !== "normal" && c !== '""' && c !== "''";
  };
  if (generated("::before") || generated("::after")) return true;
  if (style.visibility === "hidden" || style.display === "none") return true;
  if (Number(style.opacity) < 0.5 || parseFloat(style.fontSize) < 6) return true;
  const alpha = (c: string) => {
    const m = /rgba?\(([^)]+)\)/.exec(c);
    if (!m) return 1;
    const parts = m[1].split(/[,/ ]+/).filter(Boolean);
    return parts.length >= 4 ? parseFloat(parts[3]) : 1;
  };
  if (alpha(style.color) < 0.5 || alpha((style as CSSStyleDeclaration & { fill?: string }).fill ?? "") < 0.5) return true;
  const box = el.getBoundingClientRect();
  if (box.width < 2 || box.height < 2) return true;
  const hit = el.ownerDocument.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
  return !!hit && hit !== el && !el.contains(hit);
}
