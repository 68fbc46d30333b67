// Review pictures of the brand: the first-run splash and the header in every language, and the
// corner sticker page in its two shown states on a transparent ground (the window's 500 x 200).
// Written to the folder given as the first argument; nothing compares them.
//
//   node tests/browser/brandScreenshots.mjs [FOLDER]    (default: frontend/test-output/brand-screenshots)
import { mkdirSync } from "node:fs";
import { join, resolve } from "node:path";
import { FRONTEND, openBrowser, openPage } from "./harness.mjs";

const folder = resolve(process.argv[2] ?? join(FRONTEND, "test-output/brand-screenshots"));
mkdirSync(folder, { recursive: true });

const LANGUAGES = ["pt-BR", "en", "es", "ja", "zh-CN", "ru"];
// The splash's motion is CSS on the real clock; the page's timers wait on the fake one, so the
// splash stays up for as long as the picture needs.
const SPLASH_SETTLED_MS = 2600;
const LOCKUP_SETTLED_MS = 1200;
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

const browser = await openBrowser();
try {
  for (const language of LANGUAGES) {
    const splash = await openPage(browser, {
      host: {},
      firstStart: true,
      clock: true,
      storage: { "roduze-app-language": language },
    });
    await splash.page.waitForSelector(".qv-intro");
    // The art comes a frame after the splash's ground; the paused clock gives that frame here.
    await splash.page.clock.runFor(20);
    await splash.page.waitForSelector(".qv-intro__stage");
    await splash.page.evaluate(() => document.fonts.ready);
    await sleep(SPLASH_SETTLED_MS);
    await splash.page.screenshot({ path: join(folder, `intro-${language}.png`) });
    await splash.assertClean();
    await splash.page.close();

    const shell = await openPage(browser, { host: {}, storage: { "roduze-app-language": language } });
    await shell.page.waitForSelector(".qv-header .qv-logo");
    await shell.page.evaluate(() => document.fonts.ready);
    await sleep(LOCKUP_SETTLED_MS);
    const header = await shell.page.locator(".qv-header").boundingBox();
    await shell.page.screenshot({ path: join(folder, `header-${language}.png`), clip: header });
    await shell.assertClean();
    await shell.page.close();
    console.log(`wrote the splash and the header in ${language}`);
  }

  for (const [state, settle] of [
    ["enter", 1200],
    ["shown", 400],
  ]) {
    const page = await browser.context.newPage();
    await page.setViewportSize({ width: 500, height: 200 });
    await page.goto(`${browser.server.origin}/brand-overlay.html`);
    await page.evaluate(() => document.fonts.ready);
    await page.evaluate((name) => document.documentElement.classList.add(name), state);
    await sleep(settle);
    await page.screenshot({ path: join(folder, `sticker-${state}.png`), omitBackground: true });
    await page.close();
    console.log(`wrote the sticker page in its ${state} state`);
  }
} finally {
  await browser.close();
}
