// What the layout tests look at on the mail screen, for chromium and the GTK
// window alike: the regions' boxes, how many rows the reading pane's toolbar
// takes, and which regions overlap or are cut off by the window.

/** An expression giving { boxes, toolbarRows, width }: Playwright evaluates it, WebDriver returns it. */
export const LAYOUT_EXPR = `(() => {
  const boxes = {};
  for (const [name, sel] of [["folders", "[data-slot=folder-menu]"], ["list", "[data-slot=message-list]"], ["pane", "[data-slot=reading-pane]"], ["top", ".topbar"]]) {
    const r = document.querySelector(sel)?.getBoundingClientRect();
    if (r && r.width > 0 && r.height > 0) boxes[name] = { x: r.x, y: r.y, w: r.width, h: r.height };
  }
  // Buttons of different heights centred on one line are one row; a button wholly below the row's middle starts another.
  const rects = [...document.querySelectorAll(".pane-toolbar > button")].filter((e) => e.offsetParent).map((e) => e.getBoundingClientRect()).sort((a, b) => a.top - b.top);
  let toolbarRows = 0, middle = -Infinity;
  for (const r of rects) if (r.top > middle) { toolbarRows++; middle = r.top + r.height / 2 + 1; } else middle = Math.max(middle, r.top + r.height / 2);
  return { boxes, toolbarRows, width: innerWidth };
})()`;

/** The faults in what LAYOUT_EXPR gave: overlapping pairs and regions cut off at the sides. */
export function layoutFaults({ boxes, width }) {
  const faults = [];
  const names = Object.keys(boxes);
  const overlap = (a, b) => a.x < b.x + b.w - 1 && b.x < a.x + a.w - 1 && a.y < b.y + b.h - 1 && b.y < a.y + a.h - 1;
  for (let i = 0; i < names.length; i++)
    for (let j = i + 1; j < names.length; j++) if (overlap(boxes[names[i]], boxes[names[j]])) faults.push(`${names[i]} overlaps ${names[j]}`);
  for (const [n, r] of Object.entries(boxes)) if (r.x < 0 || r.x + r.w > width + 1) faults.push(`${n} is cut off`);
  return faults;
}
