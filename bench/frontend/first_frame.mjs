#!/usr/bin/env node
// Time from navigation start to the "roduze:app-first-frame" mark, and the size of the main chunk,
// for the built page (frontend/dist) next to a bare Vite + React page built in the same run, both
// served the same way and opened in the same headless Chromium.
//
//   node bench/frontend/first_frame.mjs [RUNS] [TRACED_RUNS]   (frontend/dist must be built: scripts/build-frontend)
//
// The goal is a first frame within 1.5 times the bare page's. The application is measured twice: at
// a first start, with the first-run splash over the page (the splash is remembered only once it has
// played, so every load of the bench is a first start), and at a later start, with the splash seen.
// TRACED_RUNS (default 5) more loads of each, under a Chromium trace, give where the renderer's main
// thread spent the time up to the mark; tracing slows the page, so these loads are not timed above.
import { cpSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { gzipSync } from "node:zlib";

const here = dirname(fileURLToPath(import.meta.url));
const frontend = resolve(here, "../../frontend");
const runs = Number(process.argv[2] ?? 15);
const tracedRuns = Number(process.argv[3] ?? 5);
const INTRO_SEEN_KEY = "roduze-first-run-intro-seen";
const { build } = await import(pathToFileURL(join(frontend, "node_modules/vite/dist/node/index.js")).href);
const react = (await import(pathToFileURL(join(frontend, "node_modules/@vitejs/plugin-react/dist/index.js")).href)).default;
const { startServer } = await import(pathToFileURL(join(frontend, "tests/browser/server.mjs")).href);
const { chromium } = await import(pathToFileURL(join(frontend, "node_modules/playwright-core/index.mjs")).href);
const { CHROMIUM, CHROMIUM_FLAGS } = await import(pathToFileURL(join(frontend, "tests/browser/harness.mjs")).href);

function median(values) {
  return [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
}

// Trace events of the renderer's main thread by the phase of the page's start they belong to; a
// nested event's time counts for its own phase, not its parent's.
const PHASES = [
  ["html", (name) => name === "ParseHTML"],
  ["compile", (name) => /^v8\.compile|^V8\.Compile|^v8\.produce/.test(name)],
  ["evaluate", (name) => name === "v8.evaluateModule" || name === "EvaluateScript"],
  ["script", (name) => /^(FunctionCall|RunMicrotasks|TimerFire|FireAnimationFrame|EventDispatch|v8\.callFunction|V8\.)/.test(name)],
  ["style", (name) => name === "UpdateLayoutTree" || name === "ParseAuthorStyleSheet"],
  ["layout", (name) => name === "Layout"],
  ["paint", (name) => /^(PrePaint|Paint|PaintImage|Layerize|Commit|Decode)/.test(name)],
];

/** Milliseconds per phase from the navigation that loaded `url` to the first-frame mark. */
function mainThreadPhases(events, url) {
  const mark = events.find((event) => event.name === "roduze:app-first-frame");
  const request = events.find((event) => event.name === "ResourceSendRequest" && event.args?.data?.url === url);
  const start = events.filter((event) => event.name === "navigationStart" && event.pid === mark.pid && event.ts <= request.ts).at(-1);
  const thread = events.find((event) => event.name === "thread_name" && event.pid === mark.pid && event.args?.name === "CrRendererMain");
  const slices = events
    .filter((event) => event.pid === mark.pid && event.tid === thread.tid && event.ph === "X" && event.ts >= start.ts && event.ts + event.dur <= mark.ts)
    .sort((a, b) => a.ts - b.ts || b.dur - a.dur);
  const phaseOf = (name) => PHASES.find(([, matches]) => matches(name))?.[0] ?? "other";
  const totals = Object.fromEntries([...PHASES.map(([name]) => [name, 0]), ["other", 0]]);
  const open = [];
  let busy = 0;
  for (const slice of slices) {
    while (open.length > 0 && open.at(-1).ts + open.at(-1).dur <= slice.ts) open.pop();
    const parent = open.at(-1);
    if (parent) totals[phaseOf(parent.name)] -= slice.dur;
    else busy += slice.dur;
    totals[phaseOf(slice.name)] += slice.dur;
    open.push(slice);
  }
  const ms = Object.fromEntries(Object.entries(totals).map(([name, us]) => [name, us / 1000]));
  return { ...ms, idle: (mark.ts - start.ts - busy) / 1000, mark: (mark.ts - start.ts) / 1000 };
}

// The bare page is built inside the front end's package folder so that it resolves the same React.
const bareRoot = mkdtempSync(join(frontend, "node_modules/.bench-bare-"));
const profile = mkdtempSync(join(tmpdir(), "tolvaric-bench-chromium-"));
try {
  cpSync(join(here, "bare"), bareRoot, { recursive: true });
  await build({ root: bareRoot, logLevel: "error", plugins: [react()], build: { outDir: join(bareRoot, "dist") } });

  const pages = [
    { name: "application, first start", dist: join(frontend, "dist") },
    { name: "application, later start", dist: join(frontend, "dist"), introSeen: true },
    { name: "bare page", dist: join(bareRoot, "dist") },
  ];
  for (const page of pages) {
    const html = readFileSync(join(page.dist, "index.html"), "utf8");
    const main = /<script type="module"[^>]*src="\/?([^"]+)"/.exec(html)[1];
    const bytes = readFileSync(join(page.dist, main));
    page.mainChunk = { file: main, bytes: statSync(join(page.dist, main)).size, gzip: gzipSync(bytes).length };
    // Everything the boot page loads before its first frame, whatever the chunking; the locale
    // chunks, the manual and the migration views shown once projects are loaded come later.
    page.scriptBytes = readdirSync(join(page.dist, "assets"))
      .filter((name) => name.endsWith(".js") && !/^(en|es|ja|ru|zhCN|manual|views)-/.test(name))
      .reduce((sum, name) => sum + statSync(join(page.dist, "assets", name)).size, 0);
    page.server = await startServer(page.dist);
    page.times = [];
  }

  const context = await chromium.launchPersistentContext(profile, { executablePath: CHROMIUM, headless: true, args: CHROMIUM_FLAGS, viewport: { width: 1000, height: 680 } });
  // Each page has a server of its own, so its storage is its own: the later start's splash stays seen.
  const open = async (page) => {
    const tab = await context.newPage();
    if (page.introSeen) await tab.addInitScript((key) => localStorage.setItem(key, "2026-01-01T00:00:00.000Z"), INTRO_SEEN_KEY);
    return tab;
  };
  const firstFrame = (tab) => tab.waitForFunction(() => performance.getEntriesByName("roduze:app-first-frame")[0]?.startTime);
  for (let run = 0; run < runs; run++) {
    // Alternate so that a slower moment of the machine weighs on all pages alike.
    for (const page of run % 2 === 0 ? pages : [...pages].reverse()) {
      const tab = await open(page);
      await tab.goto(`${page.server.origin}/index.html`);
      page.times.push(await (await firstFrame(tab)).jsonValue());
      await tab.close();
    }
  }
  for (const page of pages) {
    page.phases = [];
    for (let run = 0; run < tracedRuns; run++) {
      const tab = await open(page);
      const cdp = await context.newCDPSession(tab);
      const events = [];
      cdp.on("Tracing.dataCollected", (message) => events.push(...message.value));
      const complete = new Promise((done) => cdp.once("Tracing.tracingComplete", done));
      await cdp.send("Tracing.start", { categories: "devtools.timeline,blink.user_timing,v8.execute,loading", transferMode: "ReportEvents" });
      await tab.goto(`${page.server.origin}/index.html`);
      await firstFrame(tab);
      await cdp.send("Tracing.end");
      await complete;
      page.phases.push(mainThreadPhases(events, `${page.server.origin}/index.html`));
      await tab.close();
    }
  }
  await context.close();

  const bare = pages.at(-1);
  for (const page of pages) {
    page.median = median(page.times);
    await page.server.close();
    console.log(
      `${page.name.padEnd(25)} first frame median ${page.median.toFixed(1)} ms over ${runs} loads; main chunk ${page.mainChunk.file} ${page.mainChunk.bytes} B (${page.mainChunk.gzip} B gzip); start-up scripts ${page.scriptBytes} B`,
    );
  }
  if (tracedRuns > 0) {
    console.log(`main thread up to the mark, medians of ${tracedRuns} traced loads (ms):`);
    console.log(`${"".padEnd(25)} ${[...PHASES.map(([name]) => name), "other", "idle", "mark"].map((name) => name.padStart(8)).join("")}`);
    for (const page of pages) {
      const row = [...PHASES.map(([name]) => name), "other", "idle", "mark"].map((name) => median(page.phases.map((phases) => phases[name])));
      console.log(`${page.name.padEnd(25)} ${row.map((value) => value.toFixed(1).padStart(8)).join("")}`);
    }
  }
  for (const page of pages.slice(0, -1)) {
    console.log(`first-frame ratio ${page.name} / bare page: ${(page.median / bare.median).toFixed(2)} (goal: at most 1.5)`);
  }
  console.log(`main-chunk ratio application / bare page: ${(pages[0].mainChunk.bytes / bare.mainChunk.bytes).toFixed(2)}`);
} finally {
  rmSync(bareRoot, { recursive: true, force: true });
  rmSync(profile, { recursive: true, force: true });
}
