#!/usr/bin/env node
// Time from navigation start to the "roduze:app-first-frame" mark, and the size of the main chunk,
// for the built page (frontend/dist) next to a bare Vite + React page built in the same run, both
// served the same way and opened in the same headless Chromium.
//
//   node bench/frontend/first_frame.mjs [RUNS]     (frontend/dist must be built: scripts/build-frontend)
//
// The goal is a first frame within 1.5 times the bare page's.
import { cpSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { gzipSync } from "node:zlib";

const here = dirname(fileURLToPath(import.meta.url));
const frontend = resolve(here, "../../frontend");
const runs = Number(process.argv[2] ?? 15);
const { build } = await import(pathToFileURL(join(frontend, "node_modules/vite/dist/node/index.js")).href);
const react = (await import(pathToFileURL(join(frontend, "node_modules/@vitejs/plugin-react/dist/index.js")).href)).default;
const { startServer } = await import(pathToFileURL(join(frontend, "tests/browser/server.mjs")).href);
const { chromium } = await import(pathToFileURL(join(frontend, "node_modules/playwright-core/index.mjs")).href);
const { CHROMIUM, CHROMIUM_FLAGS } = await import(pathToFileURL(join(frontend, "tests/browser/harness.mjs")).href);

// The bare page is built inside the front end's package folder so that it resolves the same React.
const bareRoot = mkdtempSync(join(frontend, "node_modules/.bench-bare-"));
const profile = mkdtempSync(join(tmpdir(), "tolvaric-bench-chromium-"));
try {
  cpSync(join(here, "bare"), bareRoot, { recursive: true });
  await build({ root: bareRoot, logLevel: "error", plugins: [react()], build: { outDir: join(bareRoot, "dist") } });

  const pages = [
    { name: "application", dist: join(frontend, "dist") },
    { name: "bare page", dist: join(bareRoot, "dist") },
  ];
  for (const page of pages) {
    const html = readFileSync(join(page.dist, "index.html"), "utf8");
    const main = /<script type="module"[^>]*src="\/?([^"]+)"/.exec(html)[1];
    const bytes = readFileSync(join(page.dist, main));
    page.mainChunk = { file: main, bytes: statSync(join(page.dist, main)).size, gzip: gzipSync(bytes).length };
    // Everything the boot page loads before its first frame, whatever the chunking; the locale
    // chunks and the manual come later, when asked for.
    page.scriptBytes = readdirSync(join(page.dist, "assets"))
      .filter((name) => name.endsWith(".js") && !/^(en|es|ja|ru|zhCN|manual)-/.test(name))
      .reduce((sum, name) => sum + statSync(join(page.dist, "assets", name)).size, 0);
    page.server = await startServer(page.dist);
    page.times = [];
  }

  const context = await chromium.launchPersistentContext(profile, { executablePath: CHROMIUM, headless: true, args: CHROMIUM_FLAGS, viewport: { width: 1000, height: 680 } });
  for (let run = 0; run < runs; run++) {
    // Alternate so that a slower moment of the machine weighs on both pages alike.
    for (const page of run % 2 === 0 ? pages : [...pages].reverse()) {
      const tab = await context.newPage();
      await tab.goto(`${page.server.origin}/index.html`);
      const at = await tab.waitForFunction(() => performance.getEntriesByName("roduze:app-first-frame")[0]?.startTime);
      page.times.push(await at.jsonValue());
      await tab.close();
    }
  }
  await context.close();

  const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
  const [app, bare] = pages;
  for (const page of pages) {
    page.median = median(page.times);
    await page.server.close();
    console.log(
      `${page.name.padEnd(12)} first frame median ${page.median.toFixed(1)} ms over ${runs} loads; main chunk ${page.mainChunk.file} ${page.mainChunk.bytes} B (${page.mainChunk.gzip} B gzip); start-up scripts ${page.scriptBytes} B`,
    );
  }
  const ratio = app.median / bare.median;
  console.log(`first-frame ratio application / bare page: ${ratio.toFixed(2)} (goal: at most 1.5)`);
  console.log(`main-chunk ratio application / bare page: ${(app.mainChunk.bytes / bare.mainChunk.bytes).toFixed(2)}`);
} finally {
  rmSync(bareRoot, { recursive: true, force: true });
  rmSync(profile, { recursive: true, force: true });
}
