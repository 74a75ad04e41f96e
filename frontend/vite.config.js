import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";

// The page is served by the launcher itself from tessary://localhost/, so every
// asset is addressed from the origin's root. Every asset is its own file with a
// hashed name (nothing is inlined into the script), and the build folder holds
// only what the entry page uses.
export default defineConfig({
  base: "/",
  plugins: [react()],
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    reportCompressedSize: false,
  },
  test: {
    environment: "jsdom",
    include: ["test/**/*.test.{js,jsx}"],
    setupFiles: ["test/setup.js"],
  },
});
