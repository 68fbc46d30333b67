// Review pictures of the shell at the window's start size, one per language, with the update
// indicator showing. Written to the folder given as the first argument; nothing compares them.
//
//   node tests/browser/screenshots.mjs [FOLDER]    (default: frontend/test-output/screenshots)
import { mkdirSync } from "node:fs";
import { join, resolve } from "node:path";
import { FRONTEND, openBrowser, openPage } from "./harness.mjs";

const folder = resolve(process.argv[2] ?? join(FRONTEND, "test-output/screenshots"));
mkdirSync(folder, { recursive: true });

const LANGUAGES = ["pt-BR", "en", "es", "ja", "zh-CN", "ru"];
const status = {
  availableVersion: "1.3.0",
  progressPercent: 42,
  releaseNotes: "## en\n- Faster plans\n## pt-br\n- Planos mais rapidos",
  state: "downloading",
  supported: true,
};

const browser = await openBrowser();
try {
  for (const language of LANGUAGES) {
    const { page, assertClean } = await openPage(browser, {
      host: { updateStatus: status },
      storage: { "roduze-app-language": language },
    });
    await page.waitForSelector(".qv-titlebar-update-button");
    // The language's own texts arrive with its module; the document language is set by nothing else.
    await page.waitForFunction(
      (code) =>
        code === "pt-BR" ||
        document.querySelector(".qv-titlebar-close-button")?.getAttribute("aria-label") !== "Fechar",
      language,
    );
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    const file = join(folder, `shell-${language}.png`);
    await page.screenshot({ path: file });
    await assertClean();
    await page.close();
    console.log(`wrote ${file}`);
  }
} finally {
  await browser.close();
}
