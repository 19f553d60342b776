// Performance marks of the page's milestones, read by the benchmarks (the GTK
// shell's development trace prints them; a driven browser reads the
// performance timeline). A mark taken again replaces the one before, so the
// timeline holds one of each name.

function mark(name: string): void {
  try {
    performance.clearMarks(name);
    performance.mark(name);
  } catch {
    /* no performance timeline */
  }
}

const taken = new Set<string>();

/** Marks `name` now, the first time only. */
export function markOnce(name: string): void {
  if (taken.has(name)) return;
  taken.add(name);
  mark(name);
}

/** Marks `name` now. */
export const markNow = mark;

/** Marks `name` once the frame that shows what was just committed is drawn (after the next animation frame's rendering). */
export function markAfterFrame(name: string): void {
  if (typeof requestAnimationFrame !== "function") return;
  requestAnimationFrame(() => setTimeout(() => mark(name), 0));
}
