// The manual panel and its image viewer in the built page under the real policy, with the fake host.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { openBrowser, openPage, setLanguageViaMenu } from "./harness.mjs";
import { MANUAL_TITLES, openManual } from "./manualPage.mjs";

let browser;
before(async () => {
  browser = await openBrowser();
});
after(async () => {
  await browser?.close();
});

const SECTION_TITLES = {
  "pt-BR": "Antes de começar",
  en: "Before you start",
  es: "Antes de empezar",
  ja: "始める前に",
  "zh-CN": "开始之前",
  ru: "Перед началом",
};

async function openInLanguage(language) {
  const opened = await openPage(browser, { host: {}, storage: { "roduze-app-language": language } });
  // The language's own texts have arrived once the load button no longer shows the built-in one.
  await opened.page.waitForFunction(
    (code) => code === "pt-BR" || document.querySelector('[data-action="load"]')?.textContent !== "Carregar projetos",
    language,
  );
  return opened;
}

const frames = (page) =>
  page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
const zoomLabel = (page) => page.locator(".qv-viewer__zoom-reset").textContent();
const activeClass = (page) => page.evaluate(() => document.activeElement?.className ?? "");

describe("manual panel", () => {
  for (const language of Object.keys(MANUAL_TITLES)) {
    it(`shows the manual in ${language} with every token as the page's own label`, async () => {
      const { page, assertClean } = await openInLanguage(language);
      const button = await openManual(page, language);
      assert.equal(await button.getAttribute("aria-pressed"), "true");
      assert.equal(await page.locator("#manual-before h3").textContent(), SECTION_TITLES[language]);
      const panelText = await page.locator(".qv-manual").textContent();
      assert.doesNotMatch(panelText, /\{\{|\}\}/);
      const tokens = await page
        .locator(".qv-manual__token")
        .evaluateAll((elements) => elements.map((element) => [element.dataset.token, element.textContent]));
      assert.ok(tokens.length > 40);
      for (const [name, label] of tokens) {
        assert.ok(label.trim() !== "", `{{${name}}} is empty`);
        assert.doesNotMatch(label, /^(fmodMigration|common)\.[\w.]+$/, `{{${name}}} shows its key`);
      }
      const loadLabel = (await page.locator('[data-action="load"]').textContent()).trim();
      assert.ok(
        tokens.some(([name, label]) => name === "load" && label === loadLabel),
        `{{load}} is not "${loadLabel}"`,
      );
      // Every picture of the language is served as WebP (they load lazily, so ask for them directly).
      const pictures = await page.locator(".qv-manual__shot img").evaluateAll((images) =>
        Promise.all(
          images.map(async (image) => {
            const source = image.getAttribute("src");
            if (source.startsWith("data:")) return [source, source.slice(0, 15)];
            const answer = await fetch(source);
            return [source, answer.ok ? answer.headers.get("content-type") : `status ${answer.status}`];
          }),
        ),
      );
      assert.equal(pictures.length, 8);
      for (const [source, type] of pictures) assert.match(type, /image\/webp/, source);
      await assertClean();
      await page.close();
    });
  }

  it("follows a change of language at once and closes from its own button", async () => {
    const { page, assertClean } = await openInLanguage("en");
    const button = await openManual(page, "en");
    await setLanguageViaMenu(page, "pt-BR");
    await page.waitForFunction(
      (title) => document.querySelector("#manual-before h3")?.textContent === title,
      SECTION_TITLES["pt-BR"],
    );
    await page.click('.qv-manual__head button[aria-label="Fechar o manual"]');
    assert.equal(await page.locator(".qv-manual").count(), 0);
    assert.equal(await button.getAttribute("aria-pressed"), "false");
    await assertClean();
    await page.close();
  });

  it("opens the legal page through the host and copies the contact name", async () => {
    await browser.context.grantPermissions(["clipboard-read", "clipboard-write"]);
    const { page, assertClean } = await openInLanguage("en");
    await openManual(page, "en");
    await page.click('.qv-manual__legal button:has-text("Terms and privacy")');
    const opened = await page.evaluate(() =>
      window.__fakeHostControl.calls
        .filter((call) => call.command === "plugin:opener|open_url")
        .map((call) => call.args.url),
    );
    assert.equal(opened.length, 1);
    assert.match(opened[0], /^https:\/\/[^/]+\/legal\/$/);
    const contact = page.locator(".qv-manual__discord");
    const handle = (await contact.locator("span").first().textContent()).trim();
    assert.match(await contact.getAttribute("aria-label"), new RegExp(`^Discord: ${handle}\\. Copy the Discord name$`));
    await contact.click();
    await page.waitForSelector('.qv-manual__copied[role="status"]');
    assert.equal(await page.locator(".qv-manual__copied").textContent(), "Copied");
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), handle);
    await page.waitForSelector(".qv-manual__copied", { state: "detached", timeout: 4000 });
    await assertClean();
    await page.close();
  });
});

describe("image viewer", () => {
  it("zooms in steps, keeps Tab inside, closes before the panel and gives the focus back", async () => {
    const { page, assertClean } = await openInLanguage("en");
    await openManual(page, "en");
    const shot = page.locator('.qv-manual__shot[data-screen="plan"]');
    await shot.scrollIntoViewIfNeeded();
    await shot.click();
    const dialog = page.locator('[role="dialog"][aria-modal="true"]');
    await page.waitForSelector(".qv-viewer.is-visible");
    assert.equal(
      await dialog.getAttribute("aria-label"),
      "The plan, with what was left behind and the choice by event.",
    );
    await page.waitForFunction(() => document.activeElement?.getAttribute("aria-label") === "Close image");
    assert.equal(await page.evaluate(() => document.body.style.overflow), "hidden");

    // Tab cycles over the close button and the enabled zoom buttons, hidden bar or not.
    await page.keyboard.press("Shift+Tab");
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute("aria-label")), "Zoom in");
    await page.keyboard.press("Tab");
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute("aria-label")), "Close image");
    await page.keyboard.press("Tab");
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute("aria-label")), "Reset zoom");

    // Wheel steps up: 118%, 136%, 154%; the zoom bar shows.
    const stage = await page.locator(".qv-viewer__stage").boundingBox();
    await page.mouse.move(stage.x + 5, stage.y + stage.height / 2);
    const labels = [];
    for (let step = 0; step < 3; step++) {
      await page.mouse.wheel(0, -100);
      await page.waitForFunction(
        (count) => document.querySelector(".qv-viewer__zoom-reset")?.textContent === `${100 + 18 * count}%`,
        step + 1,
      );
      labels.push(await zoomLabel(page));
    }
    assert.deepEqual(labels, ["118%", "136%", "154%"]);
    await page.waitForSelector(".qv-viewer__zoom.is-visible");
    const origin = await page
      .locator(".qv-viewer__image")
      .evaluate((image) => image.style.getPropertyValue("--qv-expanded-image-origin-x"));
    assert.ok(Number.parseFloat(origin) < 5, `origin ${origin}`);

    // Buttons: up to 400%, where zoom in stops; the percentage resets.
    for (let press = 0; press < 12; press++) {
      const zoomIn = page.locator('.qv-viewer__zoom button[aria-label="Zoom in"]');
      if (await zoomIn.isDisabled()) break;
      await zoomIn.click();
    }
    assert.equal(await zoomLabel(page), "400%");
    assert.equal(await page.locator('.qv-viewer__zoom button[aria-label="Zoom in"]').isDisabled(), true);
    await page.click(".qv-viewer__zoom-reset");
    assert.equal(await zoomLabel(page), "100%");
    assert.equal(await page.locator('.qv-viewer__zoom button[aria-label="Zoom out"]').isDisabled(), true);

    // A press on the picture keeps the viewer; Escape closes the viewer only.
    const picture = await page.locator(".qv-viewer__image").boundingBox();
    await page.mouse.click(picture.x + picture.width / 2, picture.y + picture.height / 2);
    assert.equal(await page.locator(".qv-viewer.is-visible").count(), 1);
    await page.keyboard.press("Escape");
    await page.waitForSelector(".qv-viewer", { state: "detached" });
    assert.equal(await page.locator(".qv-manual").count(), 1);
    await frames(page);
    assert.match(await activeClass(page), /qv-manual__shot/);
    assert.equal(await page.evaluate(() => document.activeElement?.dataset.screen), "plan");
    assert.notEqual(await page.evaluate(() => document.body.style.overflow), "hidden");

    // The dark backdrop closes it too; then Escape closes the panel.
    await shot.click();
    await page.waitForSelector(".qv-viewer.is-visible");
    await page.mouse.click(stage.x + 3, stage.y + 3);
    await page.waitForSelector(".qv-viewer", { state: "detached" });
    await page.keyboard.press("Escape");
    assert.equal(await page.locator(".qv-manual").count(), 0);
    await assertClean();
    await page.close();
  });
});
