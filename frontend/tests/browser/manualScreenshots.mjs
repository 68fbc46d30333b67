// Review pictures of the manual panel and the image viewer in the six languages: the panel at its
// top and at a section with a screenshot, the viewer at 100% and zoomed. Written to the folder given
// as the first argument; nothing compares them.
//
//   node tests/browser/manualScreenshots.mjs [FOLDER] [LANGUAGE...]
import { mkdirSync } from "node:fs";
import { join, resolve } from "node:path";
import { FRONTEND, openBrowser, openPage } from "./harness.mjs";
import { MANUAL_TITLES, openManual, waitForScrollEnd } from "./manualPage.mjs";
import { settle } from "./migrationScenes.mjs";

const folder = resolve(process.argv[2] ?? join(FRONTEND, "test-output/manual-screenshots"));
mkdirSync(folder, { recursive: true });
const LANGUAGES = process.argv.length > 3 ? process.argv.slice(3) : Object.keys(MANUAL_TITLES);

const browser = await openBrowser();
try {
  for (const language of LANGUAGES) {
    const { page, assertClean } = await openPage(browser, { host: {}, storage: { "roduze-app-language": language } });
    await page.emulateMedia({ reducedMotion: "reduce" });
    await openManual(page, language);
    const shoot = async (name) => {
      await settle(page);
      await page.screenshot({ path: join(folder, `${name}-${language}.png`) });
    };
    await shoot("manual");
    await page.click('.qv-manual__contents [data-section="plan"]');
    await waitForScrollEnd(page, ".qv-manual__body");
    await page.locator('.qv-manual__shot[data-screen="plan"] img').evaluate((image) => image.decode());
    await shoot("manual-plan");
    await page.click('.qv-manual__shot[data-screen="plan"]');
    await page.waitForSelector(".qv-viewer.is-visible");
    await page.locator(".qv-viewer__image").evaluate((image) => image.decode());
    await shoot("viewer");
    const stage = await page.locator(".qv-viewer__stage").boundingBox();
    await page.mouse.move(stage.x + stage.width * 0.3, stage.y + stage.height * 0.35);
    for (let step = 0; step < 5; step++) await page.mouse.wheel(0, -100);
    await page.waitForFunction(() => document.querySelector(".qv-viewer__zoom-reset")?.textContent === "190%");
    await shoot("viewer-zoomed");
    await assertClean();
    await page.close();
    console.log(`${language}: pictures in ${folder}`);
  }
} finally {
  await browser.close();
}
