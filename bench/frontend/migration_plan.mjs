#!/usr/bin/env node
// The advanced migration view at the game's scale, in headless Chromium against the fake host:
// the engine's replies for a generated pair (about 4,200 events) are recorded first, then the page
// loads them and we time, on the page's own clock:
//   - plan: from the plan reply handed to the page to the plan section painted;
//   - choices: unfolding the plan's event list (one entry per planned event) until painted;
//   - folders: switching the event choice to folders until the folder tree is painted;
//   - tick: one untick in the unfolded event list until painted;
// next to a baseline measured in the same page and run: the same number of plain rows appended
// to the document until painted. Goals: plan and choices within 2 times the baseline, one tick
// within a tenth of it. Medians of RUNS rounds.
//
//   node bench/frontend/migration_plan.mjs [RUNS] [BUILD_DIR]   (frontend/dist built; default 5, build)
//
// TOLVARIC_BENCH_WORKDIR=DIR keeps the generated pair's replies there and reuses them next time.
import { spawnSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, utimesSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, "../..");
const frontend = join(root, "frontend");
const runs = Number(process.argv[2] ?? 5);
const build = resolve(root, process.argv[3] ?? "build");
const engine = join(build, "tools/tolvaric-engine");
const fixturegen = join(build, "tools/tolvaric-fixturegen");
const CHANGED = 2000;
const DAY_MS = 24 * 3600 * 1000;

const { openBrowser, openPage } = await import(pathToFileURL(join(frontend, "tests/browser/harness.mjs")).href);
const { installMigrationHost } = await import(pathToFileURL(join(frontend, "tests/browser/migrationHost.js")).href);

function run(program, args) {
  const result = spawnSync(program, args, { encoding: "utf8", maxBuffer: 1024 * 1024 * 1024 });
  if (result.status !== 0) throw new Error(`${program} ${args.join(" ")} failed (${result.status}): ${result.stderr}`);
  return result.stdout;
}

// The pair: one generated project written twice; the donor gets event files edited after the base
// moment, so it has a base version and changed events for the plan.
function preparePair(work) {
  const target = join(work, "target");
  const donor = join(work, "donor");
  run(fixturegen, ["scale", target, "--seed", "11"]);
  run(fixturegen, ["scale", donor, "--seed", "11"]);
  const events = join(donor, "Metadata/Event");
  const files = readdirSync(events).sort().map((name) => join(events, name));
  const later = new Date(statSync(files[0]).mtimeMs + 3 * DAY_MS);
  const stride = Math.max(1, Math.floor(files.length / CHANGED));
  for (let i = 0; i < files.length; i += stride) {
    writeFileSync(files[i], readFileSync(files[i], "utf8") + "\n");
    utimesSync(files[i], later, later);
  }
  const reply = (key, args) => ({ success: true, [key]: JSON.parse(run(engine, args)) });
  return {
    target: reply("inventory", ["analyze", target, "--label", "target"]),
    donor: reply("inventory", ["analyze", donor, "--label", "donor"]),
    compare: reply("comparison", ["compare", target, donor]),
    plan: reply("plan", ["plan", target, donor, "--scope", "aggressive"]),
    paths: { target, donor },
  };
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const kept = process.env.TOLVARIC_BENCH_WORKDIR;
const work = kept ? resolve(kept) : mkdtempSync(join(tmpdir(), "tolvaric-bench-migration-"));
const browser = await openBrowser();
try {
  const saved = join(work, "replies.json");
  let pair;
  if (kept && existsSync(saved)) {
    pair = JSON.parse(readFileSync(saved, "utf8"));
  } else {
    mkdirSync(work, { recursive: true });
    rmSync(join(work, "target"), { recursive: true, force: true });
    rmSync(join(work, "donor"), { recursive: true, force: true });
    pair = preparePair(work);
    if (kept) writeFileSync(saved, JSON.stringify(pair));
  }
  const figures = { plan: [], choices: [], folders: [], tick: [], baseline: [] };
  let rows = 0;
  for (let round = 0; round < runs; round++) {
    const { page } = await openPage(browser, {
      host: { replies: { fmod_studio_info: { found: false, version: "", wanted: "" } } },
      storage: { "roduze-app-language": "en", "kwelb.tolvaric.mode": "advanced" },
      beforeLoad: { content: `(${installMigrationHost})(${JSON.stringify({ queues: {} })})` },
    });
    await page.evaluate((data) => {
      const q = window.__fakeHostControl.queues;
      q.fmod_analyze_project = [{ reply: data.target }, { reply: data.donor }];
      q.fmod_compare_projects = [{ reply: data.compare }];
      q.fmod_create_plan = [{ reply: data.plan }];
      window.__painted = () => new Promise((done) => requestAnimationFrame(() => setTimeout(() => done(performance.now()), 0)));
    }, pair);
    await page.fill("#qv-target-path", pair.paths.target);
    await page.fill("#qv-donor-path", pair.paths.donor);
    await page.click('[data-action="load"]');
    await page.waitForSelector('[data-testid="scope-section"]', { timeout: 120000 });

    await page.click('[data-action="analyze"]');
    await page.waitForSelector('[data-testid="plan-section"]', { timeout: 120000 });
    figures.plan.push(await page.evaluate(async () => (await window.__painted()) - window.__fakeHostControl.repliedAt.fmod_create_plan));

    const toggle = page.locator('[data-testid="event-choices"] button[aria-expanded]');
    const unfold = await page.evaluate(async () => {
      const start = performance.now();
      document.querySelector('[data-testid="event-choices"] button[aria-expanded]').click();
      return (await window.__painted()) - start;
    });
    figures.choices.push(unfold);
    rows = Number(await page.getAttribute('[data-testid="event-choices"] [role="table"]', "aria-rowcount"));

    figures.tick.push(
      await page.evaluate(async () => {
        const box = document.querySelector('[data-testid="event-choices"] [role="checkbox"]');
        const start = performance.now();
        box.click();
        return (await window.__painted()) - start;
      }),
    );
    await toggle.click();

    figures.baseline.push(
      await page.evaluate(async (count) => {
        const start = performance.now();
        const box = document.createElement("div");
        for (let i = 0; i < count; i++) {
          const row = document.createElement("div");
          row.className = "qv-fmod-table__row";
          row.textContent = `Plain/row/number ${i}`;
          box.append(row);
        }
        document.querySelector(".qv-mig").append(box);
        const painted = (await window.__painted()) - start;
        box.remove();
        return painted;
      }, rows),
    );

    figures.folders.push(
      await page.evaluate(async () => {
        const start = performance.now();
        document.querySelector('[data-event-mode="event_folders"]').click();
        return (await window.__painted()) - start;
      }),
    );
    await page.close();
  }
  const m = Object.fromEntries(Object.entries(figures).map(([k, v]) => [k, median(v)]));
  const report = {
    events: pair.target.inventory.summary.eventCount,
    operations: pair.plan.plan.summary.operations,
    eventChoiceRows: rows,
    runs,
    medianMs: Object.fromEntries(Object.entries(m).map(([k, v]) => [k, Math.round(v * 10) / 10])),
    planOverBaseline: Math.round((m.plan / m.baseline) * 100) / 100,
    choicesOverBaseline: Math.round((m.choices / m.baseline) * 100) / 100,
    tickOverBaseline: Math.round((m.tick / m.baseline) * 100) / 100,
  };
  report.goalsMet = report.planOverBaseline <= 2 && report.choicesOverBaseline <= 2 && report.tickOverBaseline <= 0.1;
  console.log(JSON.stringify(report, null, 2));
} finally {
  await browser.close();
  if (!kept) rmSync(work, { recursive: true, force: true });
}
