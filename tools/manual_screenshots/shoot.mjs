#!/usr/bin/env node
// Takes the manual's pictures of the real migration page: eight screens in each of the six
// languages, driven through the fake host with the engine replies recorded in
// frontend/tests/browser/recordings/migration.json, encoded as WebP by the same Chromium.
//
//   node tools/manual_screenshots/shoot.mjs [FOLDER] [LANGUAGE...]
//
// FOLDER defaults to frontend/src/assets/manual, where the page imports them from, as
// FOLDER/<language>/<screen>.webp. frontend/dist must be built first (scripts/build-frontend).
// Exits with status 1 when a picture could not be written.
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const browserTests = join(root, "frontend/tests/browser");
const { openBrowser } = await import(pathToFileURL(join(browserTests, "harness.mjs")).href);
const { loadProjects, openMigrationPage, RECORDINGS: rec, settle, step } = await import(pathToFileURL(join(browserTests, "migrationScenes.mjs")).href);

const LANGUAGES = ["pt-BR", "en", "es", "ja", "zh-CN", "ru"];
const SCREENS = ["apply", "events", "overview", "plan", "progress", "projects", "result", "scope"];

const folder = resolve(process.argv[2] ?? join(root, "frontend/src/assets/manual"));
const languages = process.argv.length > 3 ? process.argv.slice(3) : LANGUAGES;
const WINDOW = { width: 1000, height: 680 };
// Crops are taken from a tall window, so that a whole section shows without scrolling.
const TALL = { width: 1000, height: 2000 };
const CROP_X = 22;
const CROP_WIDTH = 955;
const CROP_MARGIN = 14;
const CROP_MAX_HEIGHT = 1100;
const WEBP_QUALITY = 0.86;

/** The page area from the top of the first selector's element to the bottom of the last one's. */
async function cropOf(page, selectors) {
  let top = Infinity;
  let bottom = -Infinity;
  for (const selector of selectors) {
    const box = await page.locator(selector).first().boundingBox();
    if (!box) throw new Error(`nothing to photograph: ${selector}`);
    top = Math.min(top, box.y);
    bottom = Math.max(bottom, box.y + box.height);
  }
  const y = Math.max(0, Math.floor(top - CROP_MARGIN));
  const height = Math.min(CROP_MAX_HEIGHT, Math.ceil(bottom + CROP_MARGIN) - y);
  return { x: CROP_X, y, width: CROP_WIDTH, height };
}

const browser = await openBrowser();
// A blank page of the same browser turns each PNG into WebP through a canvas.
const encoder = await browser.context.newPage();
async function toWebp(png) {
  const dataUrl = await encoder.evaluate(
    async ({ source, quality }) => {
      const image = new Image();
      image.src = source;
      await image.decode();
      const canvas = document.createElement("canvas");
      canvas.width = image.naturalWidth;
      canvas.height = image.naturalHeight;
      canvas.getContext("2d").drawImage(image, 0, 0);
      return canvas.toDataURL("image/webp", quality);
    },
    { source: `data:image/png;base64,${png.toString("base64")}`, quality: WEBP_QUALITY },
  );
  if (!dataUrl.startsWith("data:image/webp;base64,")) throw new Error("this Chromium cannot encode WebP");
  return Buffer.from(dataUrl.slice("data:image/webp;base64,".length), "base64");
}

const written = [];
async function save(page, language, screen, clip) {
  await settle(page);
  const png = await page.screenshot(clip ? { clip } : {});
  const file = join(folder, language, `${screen}.webp`);
  mkdirSync(dirname(file), { recursive: true });
  writeFileSync(file, await toWebp(png));
  written.push(file);
}

try {
  for (const language of languages) {
    // Simple mode: the whole window, the project fields, the copy under way and the result.
    {
      const { page, assertClean } = await openMigrationPage(browser, language, {
        fmod_analyze_project: [step(rec.analyze.target), step(rec.analyze.donor)],
        fmod_create_plan: [step(rec.plans.changes)],
        // Held while the copy of the new project runs.
        fmod_apply_migration: [step(rec.apply.copy, { hold: true, holdAfter: 60 })],
      });
      await page.setViewportSize(WINDOW);
      await loadProjects(page);
      await page.fill("#qv-output-path", rec.paths.output);
      await save(page, language, "overview");
      await page.setViewportSize(TALL);
      await save(page, language, "projects", await cropOf(page, ['[data-testid="projects"]']));
      await page.click('[data-action="migrate"]');
      await page.waitForFunction(() => window.__fakeHostControl.holding > 0);
      await save(page, language, "progress", await cropOf(page, ['[data-operation="apply"]']));
      await page.evaluate(() => window.__fakeHostControl.release());
      await page.waitForSelector('[data-testid="result"]');
      await save(page, language, "result", await cropOf(page, ['[data-testid="result"]']));
      await assertClean();
      await page.close();
    }
    // Advanced mode: the scope, the event folders, the plan and the apply row.
    {
      const { page, assertClean } = await openMigrationPage(browser, language, {
        fmod_analyze_project: [step(rec.analyze.target), step(rec.analyze.donor)],
        fmod_compare_projects: [step(rec.compare)],
        fmod_create_plan: [step(rec.plans.changes)],
      });
      await page.setViewportSize(TALL);
      await loadProjects(page);
      await page.click('[data-mode="advanced"][role="radio"]');
      await page.waitForSelector('[data-testid="scope-section"]');
      await save(page, language, "scope", await cropOf(page, ['[data-testid="scope-section"]']));
      await page.click('[data-event-mode="event_folders"]');
      await page.locator('[data-testid="folder-picker"] [role="checkbox"]').first().click();
      await save(page, language, "events", await cropOf(page, ['[data-testid="event-scope-section"]']));
      await page.click('[data-event-mode="all"]');
      await page.click('[data-action="analyze"]');
      await page.waitForSelector('[data-testid="plan-section"]');
      await page.click('[data-testid="event-choices"] button[aria-expanded]');
      await page.fill("#qv-output-path", rec.paths.output);
      await save(page, language, "plan", await cropOf(page, ['[data-testid="plan-section"]', '[data-testid="event-choices"]']));
      await save(
        page,
        language,
        "apply",
        await cropOf(page, ['[data-testid="plan-section"] [data-apply-mode]', "#qv-output-path", '[data-action="apply"]']),
      );
      await assertClean();
      await page.close();
    }
    console.log(`${language}: ${written.length} pictures so far in ${folder}`);
  }
} finally {
  await browser.close();
}

// Every picture asked for must now be there as WebP.
const missing = [];
for (const language of languages) {
  for (const screen of SCREENS) {
    const file = join(folder, language, `${screen}.webp`);
    let bytes;
    try {
      bytes = readFileSync(file);
    } catch {
      missing.push(file);
      continue;
    }
    if (bytes.toString("latin1", 0, 4) !== "RIFF" || bytes.toString("latin1", 8, 12) !== "WEBP") missing.push(`${file} (not WebP)`);
  }
}
if (missing.length > 0) {
  console.error(`manual screenshots missing:\n${missing.join("\n")}`);
  process.exit(1);
}
console.log(`wrote ${written.length} pictures in ${folder}`);
