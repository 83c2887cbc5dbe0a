import react from "@vitejs/plugin-react";
import { defineConfig } from "vitest/config";

// The code editor's core in chunks of its own, one per layer of its sources (see
// editorLayers.ts). The lowest layer is taken first, and each chunk also takes what it uses that
// no lower layer's chunk took, so no chunk needs a later one.
const editorLayers = [
  "base",
  "platform",
  "editor[\\/]common",
  "editor[\\/]browser",
  "editor[\\/]contrib",
];
const editorStages = editorLayers.map((layer, index) => ({
  name: `editor-${index}`,
  test: new RegExp(`monaco-editor[\\/]esm[\\/]vs[\\/]${layer}[\\/]`),
  priority: editorLayers.length - index,
}));

export default defineConfig({
  plugins: [react()],
  // The page is served by the desktop host under its own scheme; the development server
  // is for working on the page alone.
  server: { port: 1420, strictPort: true },
  // The code editor's core is loaded after the first paint; its layers' chunks are bigger than
  // the default warning limit by nature.
  build: {
    target: "safari16",
    sourcemap: false,
    chunkSizeWarningLimit: 4096,
    rolldownOptions: { output: { codeSplitting: { groups: editorStages } } },
  },
  test: {
    environment: "jsdom",
    setupFiles: ["./src/test/setup.ts"],
    restoreMocks: true,
    // Typing tests run slowly on a busy machine; a hang still fails, only later.
    testTimeout: 20000,
  },
});
