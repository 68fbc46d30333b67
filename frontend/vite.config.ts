import { resolve } from "node:path";
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";

// Imported images under this size are written into the main module as data URLs.
const ASSET_INLINE_LIMIT = 4096;

const LOCALE_CHUNKS: Record<string, string> = {
  "/src/i18n/locales/en.ts": "en",
  "/src/i18n/locales/es.ts": "es",
  "/src/i18n/locales/ja.ts": "ja",
  "/src/i18n/locales/zhCN.ts": "zhCN",
  "/src/i18n/locales/ru.ts": "ru",
};

const isLocaleChunk = (file: string) =>
  new RegExp(`(^|/)(${Object.values(LOCALE_CHUNKS).join("|")})-[^/]*\\.js$`).test(file);

export default defineConfig({
  plugins: [react(), tailwindcss()],
  base: "/",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsInlineLimit: ASSET_INLINE_LIMIT,
    modulePreload: {
      // A locale module is named among its own dependencies, so that asking for it adds its
      // modulepreload link at once: the start language's fetch then begins while the main module
      // is still evaluating, not after it.
      resolveDependencies: (file, deps) => (isLocaleChunk(file) ? [file, ...deps] : deps),
    },
    target: "es2022",
    rolldownOptions: {
      // The corner sticker's page is a page of its own, with no script.
      input: {
        index: resolve(import.meta.dirname, "index.html"),
        "brand-overlay": resolve(import.meta.dirname, "brand-overlay.html"),
      },
      output: {
        codeSplitting: {
          // Only the matched modules move; the tables the locale chunks share stay in the main module.
          includeDependenciesRecursively: false,
          groups: [
            ...Object.entries(LOCALE_CHUNKS).map(([file, name]) => ({ name, test: (id: string) => id.endsWith(file) })),
            // The manual's texts, pictures and image viewer load when the panel first opens; their
            // styles stay in the page's one style sheet.
            {
              name: "manual",
              test: (id: string) =>
                /[\\/]frontend[\\/]src[\\/](manual[\\/]panel|media)[\\/]/.test(id) && !id.endsWith(".css"),
            },
            // The migration views that appear only once both projects are loaded.
            {
              name: "views",
              test: (id: string) =>
                /[\\/]frontend[\\/]src[\\/]migration[\\/](views|ScopeSection|PlanSection|PlanReview|ResultSection|LeftBehindList)\.tsx?$/.test(
                  id,
                ),
            },
            { name: "ui", test: /node_modules[\\/](react|react-dom|scheduler|lucide-react)[\\/]/ },
            // Everything else of the page's own code belongs to the main module, the entry.
            // The site settings too: left loose they would land in whichever chunk first imports them.
            { name: "index", test: /[\\/]frontend[\\/](src[\\/]|index\.html)|[\\/]config[\\/]site\.json$/ },
            {
              name: "runtime",
              test: /rolldown[:/]runtime|vite[\\/]preload-helper|vite[\\/]modulepreload-polyfill|commonjsHelpers/,
            },
          ],
        },
      },
    },
  },
  server: { host: "127.0.0.1", port: 1430, strictPort: true },
});
