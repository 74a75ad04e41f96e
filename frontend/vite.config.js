import { readFileSync } from "node:fs";
import { basename } from "node:path";
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";

// The page is served by the launcher itself from tessary://localhost/, so every
// asset is addressed from the origin's root. Its six files have fixed keys in
// the launcher's asset table: the entry page, one script, one style sheet and
// three images. Every image is its own file (nothing is inlined into the
// script); the fonts go inside the style sheet, so that they add no file.
// A build that writes any other file fails.
export const SCRIPT_FILE = "assets/index-DaJbPFHp.js";

export const ASSET_FILES = Object.freeze({
  "index.css": "assets/index-93CuI9Z-.css",
  "image0.png": "assets/image0-DKnN9XgG.png",
  "logo.png": "assets/logo-mF62yum3.png",
  "brisquelle.png": "assets/brisquelle-Be43d0Z4.png",
});

// Fails the build when it wrote any file set other than the six.
function onlyTheFixedFiles() {
  const expected = ["index.html", SCRIPT_FILE, ...Object.values(ASSET_FILES)].sort();
  return {
    name: "tessary-fixed-files",
    enforce: "post",
    writeBundle(_, bundle) {
      const written = Object.keys(bundle).sort();
      if (JSON.stringify(written) !== JSON.stringify(expected)) {
        this.error(`the page must build into ${expected.join(", ")}; it built ${written.join(", ")}`);
      }
    },
  };
}

// The entry page holds the start-up splash as the page's script draws it
// (in Russian, the language before any settings are read), so that the
// window can paint it before the script has run.
export function splashMarkup(texts) {
  const escaped = texts.ru["app.booting"].replace(/[&<>"]/g, (c) => `&#${c.charCodeAt(0)};`);
  return `<main class="app-frame boot-frame"><div class="splash">${escaped}</div></main>`;
}

function splashInEntryPage() {
  return {
    name: "tessary-splash",
    transformIndexHtml: (html) => {
      const texts = JSON.parse(readFileSync(new URL("./src/i18n/interface-texts.json", import.meta.url), "utf8"));
      return html.replace("<!--splash-->", splashMarkup(texts));
    },
  };
}

function assetFile(asset) {
  const names = [...(asset.names ?? []), ...(asset.originalFileNames ?? [])].map((name) => basename(name));
  const known = names.find((name) => Object.hasOwn(ASSET_FILES, name));
  if (known === undefined) throw new Error(`the page has no fixed key for the asset ${names.join(", ") || "(unnamed)"}`);
  return ASSET_FILES[known];
}

export default defineConfig({
  base: "/",
  plugins: [react(), splashInEntryPage(), onlyTheFixedFiles()],
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsInlineLimit: (file) => file.endsWith(".woff2"),
    modulePreload: { polyfill: false },
    reportCompressedSize: false,
    rollupOptions: {
      output: {
        entryFileNames: SCRIPT_FILE,
        chunkFileNames: "assets/[name]-[hash].js",
        assetFileNames: assetFile,
      },
    },
  },
  test: {
    environment: "jsdom",
    include: ["test/**/*.test.{js,jsx}"],
    setupFiles: ["test/setup.js"],
  },
});
