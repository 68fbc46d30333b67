// Review pictures of the migration page: every view in the six languages, at the window's start
// size and at the page's two breakpoints, driven through the fake host with recorded engine
// replies. Written to the folder given as the first argument; nothing compares them.
//
//   node tests/browser/migrationScreenshots.mjs [FOLDER] [LANGUAGE...]
import { mkdirSync } from "node:fs";
import { join, resolve } from "node:path";
import { FRONTEND, openBrowser } from "./harness.mjs";
import { loadProjects, openMigrationPage, RECORDINGS, settle, step, STUDIO_FOUND } from "./migrationScenes.mjs";

const folder = resolve(process.argv[2] ?? join(FRONTEND, "test-output/migration-screenshots"));
mkdirSync(folder, { recursive: true });
const LANGUAGES = process.argv.length > 3 ? process.argv.slice(3) : ["pt-BR", "en", "es", "ja", "zh-CN", "ru"];
const WIDTHS = [
  [1000, 680],
  [760, 680],
  [640, 680],
];
const rec = RECORDINGS;
const P = rec.paths;
const CHECKS = [
  {
    version: "2.02.22",
    checked: 9,
    sounds: 14,
    seconds: 75,
    counts: { notFound: 2, noAudio: 1, missingAsset: 0 },
    errors: [],
  },
  {
    version: "2.02.22",
    checked: 9,
    sounds: 14,
    seconds: 75,
    counts: { notFound: 0, noAudio: 0, missingAsset: 0 },
    errors: ["getEvent failed"],
  },
  {
    version: "2.02.22",
    checked: 9,
    sounds: 14,
    seconds: 75,
    counts: { notFound: 0, noAudio: 0, missingAsset: 0 },
    errors: [],
  },
];

const browser = await openBrowser();
let written = 0;
try {
  for (const language of LANGUAGES) {
    const open = (queues, studioInfo = STUDIO_FOUND, storage = {}) =>
      openMigrationPage(browser, language, queues, { studioInfo, storage });
    const shoot = async (page, view, scrollTo) => {
      for (const [width, height] of WIDTHS) {
        await page.setViewportSize({ width, height });
        if (scrollTo) await page.locator(scrollTo).first().scrollIntoViewIfNeeded();
        await settle(page);
        await page.screenshot({ path: join(folder, `${view}-${width}-${language}.png`) });
        written++;
      }
      await page.setViewportSize({ width: 1000, height: 680 });
    };
    const load = (page, donor = P.donor) => loadProjects(page, donor);

    // The advanced road: scope, plan details, stale plan, progress, copy result and check outcomes.
    {
      const { page, assertClean } = await open({
        fmod_analyze_project: [step(rec.analyze.target), step(rec.analyze.donor)],
        fmod_compare_projects: [step(rec.compare), step(rec.compare)],
        fmod_create_plan: [step(rec.plans.changes), step(rec.plans.excluded)],
        fmod_apply_migration: [step(rec.apply.copy, { hold: true, holdAfter: 70 })],
        fmod_studio_check: CHECKS.map((check) => ({ reply: { success: true, check } })),
      });
      await shoot(page, "empty");
      await load(page);
      await page.fill("#qv-output-path", P.output);
      await shoot(page, "loaded-simple");
      await page.click('[data-mode="advanced"][role="radio"]');
      await page.click('[data-event-mode="event_folders"]');
      await page.locator('[data-testid="folder-picker"] [role="checkbox"]').first().click();
      await shoot(page, "scope-folders", '[data-testid="folder-picker"]');
      await page.click('[data-event-mode="banks"]');
      await page.locator('[data-testid="bank-picker"] [role="checkbox"]').first().click();
      await shoot(page, "scope-banks", '[data-testid="bank-picker"]');
      await page.click('[data-event-mode="all"]');
      await page.click('[data-action="analyze"]');
      await page.waitForSelector('[data-testid="plan-section"]');
      await page.click('[data-action="details"]');
      for (const tab of ["operations", "skipped", "safe", "risk"]) {
        await page.click(`[data-tab="${tab}"]`);
        await shoot(page, `plan-details-${tab}`, '[role="tabpanel"]');
      }
      await page.click('[data-action="details"]');
      await page.click('[data-testid="event-choices"] button[aria-expanded]');
      await page
        .locator(`[data-testid="event-choices"] [role="checkbox"][aria-label="${rec.choices.excludedEvent}"]`)
        .click();
      await shoot(page, "plan-stale", '[data-testid="stale"]');
      await page.click('[data-action="update-plan"]');
      await page.waitForFunction(
        () =>
          document.querySelector('[data-testid="plan-section"]') && !document.querySelector('[data-testid="stale"]'),
      );
      await page.click('[data-action="apply"]');
      await page.waitForFunction(() => window.__fakeHostControl.holding > 0);
      await shoot(page, "progress-apply", '[data-operation="apply"]');
      await page.evaluate(() => window.__fakeHostControl.release());
      await page.waitForSelector('[data-testid="result"]');
      await page.waitForSelector('[data-action="studio-check"]');
      await shoot(page, "result-copy", '[data-testid="result"]');
      for (const outcome of ["problems", "incomplete", "ok"]) {
        await page.click('[data-action="studio-check"]');
        await page.waitForSelector(`[data-outcome="${outcome}"]`);
        await shoot(page, `check-${outcome}`, '[data-testid="studio-outcome"]');
      }
      await assertClean();
      await page.close();
    }
    // The simple road into the project itself.
    {
      const { page, assertClean } = await open({
        fmod_analyze_project: [step(rec.analyze.target), step(rec.analyze.donor)],
        fmod_create_plan: [step(rec.plans.changes)],
        fmod_apply_migration: [step(rec.apply.direct)],
      });
      await load(page);
      await page.click('[data-apply-mode="direct"]');
      await page.click('[data-action="migrate"]');
      await page.waitForSelector('[data-testid="result"]');
      await shoot(page, "result-direct", '[data-testid="result"]');
      await assertClean();
      await page.close();
    }
    // A copy whose FMOD Studio version is not installed, and a cancelled check.
    {
      const { page, assertClean } = await open(
        {
          fmod_analyze_project: [step(rec.analyze.target), step(rec.analyze.donor)],
          fmod_create_plan: [step(rec.plans.changes)],
          fmod_apply_migration: [step(rec.apply.copy)],
        },
        { found: false, version: "", wanted: "2.02.13" },
      );
      await load(page);
      await page.fill("#qv-output-path", P.output);
      await page.click('[data-action="migrate"]');
      await page.waitForSelector('[data-outcome="notInstalled"]');
      await shoot(page, "check-not-installed", '[data-testid="studio-outcome"]');
      await assertClean();
      await page.close();
    }
    {
      const { page, assertClean } = await open({
        fmod_analyze_project: [step(rec.analyze.target), step(rec.analyze.donor)],
        fmod_create_plan: [step(rec.plans.changes)],
        fmod_apply_migration: [step(rec.apply.copy)],
        fmod_studio_check: [{ hold: true }],
      });
      await load(page);
      await page.fill("#qv-output-path", P.output);
      await page.click('[data-action="migrate"]');
      await page.click('[data-action="studio-check"]');
      await page.waitForFunction(() => window.__fakeHostControl.holding > 0);
      await shoot(page, "check-running", '[data-operation="check"]');
      await page.locator('[data-operation="check"] .qv-mig-progress__head button').click();
      await page.waitForSelector('[data-operation="check"] .qv-mig-progress.is-cancelled');
      await shoot(page, "check-cancelled", '[data-operation="check"]');
      await assertClean();
      await page.close();
    }
    console.log(`${language}: ${written} pictures so far in ${folder}`);
  }
} finally {
  await browser.close();
}
