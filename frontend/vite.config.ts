import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";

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
  },
  test: {
    include: ["**/*.test.ts", "**/*.test.tsx"],
    exclude: ["node_modules/**"],
    environment: "node",
  },
});
