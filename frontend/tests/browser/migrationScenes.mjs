// The migration page under the fake host with recorded engine replies, set up the same way for
// every script that photographs it: the review pictures and the manual's screenshots.
import { readFileSync } from "node:fs";
import { openPage } from "./harness.mjs";
import { installMigrationHost } from "./migrationHost.js";

export const RECORDINGS = JSON.parse(readFileSync(new URL("./recordings/migration.json", import.meta.url), "utf8"));
export const STUDIO_FOUND = { found: true, version: "2.02.22", wanted: "2.02.22" };

/** One queued engine step that plays a recording (see migrationHost.js for the extras). */
export const step = (recording, extra = {}) => ({ recording, ...extra });

/**
 * A fresh page in `language` whose engine commands answer from `queues`, with reduced motion so
 * that finishing effects show their end, once the language's own texts have arrived.
 */
export async function openMigrationPage(browser, language, queues, { studioInfo = STUDIO_FOUND, storage = {} } = {}) {
  const opened = await openPage(browser, {
    host: { replies: { fmod_studio_info: studioInfo } },
    storage: { "roduze-app-language": language, ...storage },
    beforeLoad: { content: `(${installMigrationHost})(${JSON.stringify({ queues })})` },
  });
  await opened.page.waitForFunction(() => window.__fakeHostControl.listenerCount("fmod-migration:progress") > 0);
  await opened.page.emulateMedia({ reducedMotion: "reduce" });
  // The load button's text changes once the language's texts arrive.
  await opened.page.waitForFunction(
    (code) => code === "pt-BR" || document.querySelector('[data-action="load"]')?.textContent !== "Carregar projetos",
    language,
  );
  return opened;
}

/** Types both project paths and loads them, waiting for the finished load. */
export async function loadProjects(page, donor = RECORDINGS.paths.donor) {
  await page.fill("#qv-target-path", RECORDINGS.paths.target);
  await page.fill("#qv-donor-path", donor);
  await page.click('[data-action="load"]');
  await page.waitForSelector('[data-testid="mode-section"]');
  await page.waitForSelector('[data-operation="load"] .qv-mig-progress.is-done');
}

/** Two animation frames: the first one can still show an older frame. */
export function settle(page) {
  return page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
}
