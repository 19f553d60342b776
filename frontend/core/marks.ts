// Performance marks of the page's milestones, each taken once in the page's
// life. The benchmarks read them (the GTK shell's development trace prints
// them; a driven browser reads the performance timeline).

const taken = new Set<string>();

/** Marks `name` now, the first time only. */
export function markOnce(name: string): void {
  if (taken.has(name)) return;
  taken.add(name);
  try {
    performance.mark(name);
  } catch {
    /* no performance timeline */
  }
}

/**
 * Marks `name` once the frame that shows what was just committed is drawn:
 * after the next animation frame's rendering, the first time only.
 */
export function markAfterFrame(name: string): void {
  if (taken.has(name) || typeof requestAnimationFrame !== "function") return;
  taken.add(name);
  requestAnimationFrame(() =>
    setTimeout(() => {
      try {
        performance.mark(name);
      } catch {
        /* no performance timeline */
      }
    }, 0),
  );
}
