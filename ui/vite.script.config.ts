import { defineConfig } from "vite";

// The host's page script (src/bridge/script/): one classic script that the host injects
// before the page's own code, so nothing is shared with the page's own build.
export default defineConfig({
  publicDir: false,
  build: {
    target: "safari16",
    minify: false,
    sourcemap: false,
    emptyOutDir: true,
    lib: {
      entry: "src/bridge/script/main.ts",
      formats: ["iife"],
      name: "halborHostScript",
      fileName: () => "bridge.js",
    },
    rollupOptions: { output: { intro: '"use strict";' } },
  },
});
