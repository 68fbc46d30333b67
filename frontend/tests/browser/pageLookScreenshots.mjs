// Review pictures of the views the page-look tests cover, in the six languages at the window's start
// size: the event selection, running progress rows, the plan details with the risk chips, a plan
// already applied directly with its result, the error screen and the intro. Nothing compares them.
//
//   node tests/browser/pageLookScreenshots.mjs [FOLDER] [LANGUAGE...]    (default: frontend/test-output/page-look)
import { mkdirSync, readFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { FRONTEND, openBrowser, openPage } from "./harness.mjs";
import { installMigrationHost } from "./migrationHost.js";

const folder = resolve(process.argv[2] ?? join(FRONTEND, "test-output/page-look"));
mkdirSync(folder, { recursive: true });
const LANGUAGES = process.argv.length > 3 ? process.argv.slice(3) : ["pt-BR", "en", "es", "ja", "zh-CN", "ru"];
const rec = JSON.parse(readFileSync(new URL("./recordings/migration.json", import.meta.url), "utf8"));
const P = rec.paths;
const step = (recording, extra = {}) => ({ recording, ...extra });
const loadSteps = (donor = rec.analyze.donor) => [step(rec.analyze.target), step(donor)];

const browser = await openBrowser();
try {
  for (const language of LANGUAGES) {
    const open = async (queues, { advanced = true, firstStart = false, readySelector } = {}) => {
      const opened = await openPage(browser, {
        host: { replies: { fmod_studio_info: { found: false, version: "", wanted: "" } } },
        storage: { "roduze-app-language": language, ...(advanced ? { "kwelb.tolvaric.mode": "advanced" } : {}) },
        firstStart,
        readySelector,
        beforeLoad: { content: `(${installMigrationHost})(${JSON.stringify({ queues })})` },
      });
      if (!readySelector)
        await opened.page.waitForFunction(() => window.__fakeHostControl.listenerCount("fmod-migration:progress") > 0);
      return opened.page;
    };
    const load = async (page) => {
      await page.fill("#qv-target-path", P.target);
      await page.fill("#qv-donor-path", P.donor);
      await page.click('[data-action="load"]');
    };
    const shoot = async (page, view, scrollTo) => {
      if (scrollTo)
        await page
          .locator(scrollTo)
          .first()
          .evaluate((e) => e.scrollIntoView({ block: "start" }));
      await page.evaluate(
        () => new Promise((done) => setTimeout(() => requestAnimationFrame(() => requestAnimationFrame(done)), 700)),
      );
      await page.screenshot({ path: join(folder, `${view}-${language}.png`) });
      await page.close();
    };

    let page = await open({ fmod_analyze_project: [step(rec.analyze.target, { hold: true, holdAfter: 6 })] });
    await load(page);
    await page.waitForSelector('[data-operation="load"] .qv-mig-progress__phase');
    await shoot(page, "progress-rows");

    page = await open({
      fmod_analyze_project: loadSteps(),
      fmod_compare_projects: [step(rec.compare)],
      fmod_create_plan: [step(rec.plans.changes)],
      fmod_apply_migration: [step(rec.apply.direct)],
    });
    await load(page);
    await page.waitForSelector('[data-testid="event-scope-section"]');
    await page.locator('[data-testid="event-scope-section"]').scrollIntoViewIfNeeded();
    await page.screenshot({ path: join(folder, `event-selection-${language}.png`) });
    await page.click('[data-action="analyze"]');
    await page.waitForSelector('[data-testid="plan-section"]');
    await page.click('[data-action="details"]');
    await page.click('[data-tab="risk"]');
    await page.locator(".qv-mig-details").evaluate((e) => e.scrollIntoView({ block: "start" }));
    await page.evaluate(() => new Promise((done) => setTimeout(done, 500)));
    await page.screenshot({ path: join(folder, `plan-details-risk-${language}.png`) });
    await page.click('[data-tab="safe"]');
    await page.screenshot({ path: join(folder, `plan-details-safe-${language}.png`) });
    await page.click('[data-action="details"]');
    await page.click('[data-apply-mode="direct"]');
    await page.click('[data-action="apply"]');
    await page.waitForSelector('[data-testid="result"]');
    await page.evaluate(() => new Promise((done) => setTimeout(done, 900)));
    await page.screenshot({ path: join(folder, `result-direct-arrived-${language}.png`) });
    await shoot(page, "plan-applied", '[data-testid="plan-applied"]');

    const broken = structuredClone(rec.analyze.donor);
    broken.reply.inventory.baseline.timeMs = "not a time";
    page = await open({ fmod_analyze_project: loadSteps(broken) });
    await load(page);
    await page.waitForSelector(".qv-error-screen");
    await shoot(page, "error-screen");

    page = await open({}, { firstStart: true });
    await page.waitForSelector(".qv-intro__by");
    await page.evaluate(() => new Promise((done) => setTimeout(done, 1600)));
    await page.screenshot({ path: join(folder, `intro-${language}.png`) });
    await page.close();
    console.log(`wrote the ${language} pictures`);
  }
} finally {
  await browser.close();
}
