import react from "@vitejs/plugin-react";
import { defineConfig } from "vitest/config";

export default defineConfig({
  plugins: [react()],
  // The page is served by the desktop host under its own scheme; the development server
  // is for working on the page alone.
  server: { port: 1420, strictPort: true },
  // The code editor's core is one chunk of its own, loaded after the first paint; it is bigger
  // than the default warning limit by nature.
  build: { target: "safari16", sourcemap: false, chunkSizeWarningLimit: 4096 },
  test: {
    environment: "jsdom",
    setupFiles: ["./src/test/setup.ts"],
    restoreMocks: true,
    // Typing tests run slowly on a busy machine; a hang still fails, only later.
    testTimeout: 20000,
  },
});
