// The accessibility audit of the end-to-end tests: axe-core run inside the
// page (evaluated through the browser's debugging protocol, which the page's
// content security policy does not cover), keeping the serious and critical
// findings in a form a failing assertion can show.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";

const axeSource = readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");

/**
 * The serious and critical findings on the page (or inside `scope`, a CSS
 * selector): one line per rule, with how many elements break it and the first few.
 */
export async function auditPage(page, { scope = null, disable = [] } = {}) {
  if (!(await page.evaluate(() => typeof window.axe === "object"))) await page.evaluate(axeSource);
  const found = await page.evaluate(
    async ([sel, off]) => {
      const rules = Object.fromEntries(off.map((r) => [r, { enabled: false }]));
      const res = await window.axe.run(sel ? document.querySelector(sel) : document, { resultTypes: ["violations"], rules });
      return res.violations.map((v) => ({ id: v.id, impact: v.impact, help: v.help, nodes: v.nodes.map((n) => n.target.join(" ")) }));
    },
    [scope, disable],
  );
  return found
    .filter((v) => v.impact === "serious" || v.impact === "critical")
    .map((v) => `${v.impact} ${v.id} (${v.nodes.length}): ${v.help} — ${v.nodes.slice(0, 3).join(" | ")}`);
}
