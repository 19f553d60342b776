import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";

// Vitest's reporter groups failures with Map.groupBy, which Debian's Node 20
// lacks; without it a failing test crashes the report instead of showing it.
if (typeof (Map as { groupBy?: unknown }).groupBy !== "function") {
  (Map as unknown as { groupBy: unknown }).groupBy = <K, V>(items: Iterable<V>, key: (v: V, i: number) => K) => {
    const out = new Map<K, V[]>();
    let i = 0;
    for (const v of items) {
      const k = key(v, i++);
      const list = out.get(k);
      if (list) list.push(v);
      else out.set(k, [v]);
    }
    return out;
  };
}

// The host serves the built files from its embedded table under the page's own
// base (a custom scheme in the desktop window, /w/{label}/{secret}/ in the web
// shell), so every address in the build is relative.
export default defineConfig({
  base: "./",
  plugins: [react()],
  build: {
    outDir: "../dist",
    emptyOutDir: true,
    target: "es2022",
    assetsInlineLimit: 0,
    sourcemap: false,
    // The modules every window needs at once get chunks of their own, so the
    // page shell preloads them next to the entry; everything else is lazy.
    rolldownOptions: {
      output: {
        codeSplitting: {
          groups: [
            { name: "react", test: /node_modules[\\/](react|react-dom|scheduler)[\\/]/ },
            { name: "query", test: /node_modules[\\/]@tanstack[\\/](query-core|react-query)[\\/]/ },
            { name: "bridge", test: /core[\\/]bridge\.ts$/ },
            { name: "settings", test: /core[\\/](settings|storage|i18n)\.ts$/ },
            { name: "client", test: /core[\\/](api|query)\.ts$/ },
            { name: "ui", test: /core[\\/]ui\.tsx$/ },
          ],
        },
      },
    },
  },
  test: {
    include: ["**/*.test.ts", "**/*.test.tsx"],
    exclude: ["node_modules/**"],
    environment: "node",
    // The emoji style sheet is also text that the body frame embeds: tests see it as the build does.
    css: { include: [/core[\\/]emoji\.css/] },
  },
});
