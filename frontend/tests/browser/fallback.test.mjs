// The page in an ordinary browser: the browser fallback of the bridge.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { openBrowser, openPage } from "./harness.mjs";

const LANGUAGES = ["pt-BR", "en", "es", "ja", "zh-CN", "ru"];
const ACTIONS = ["load", "analyze", "apply", "check"];
const NEEDS_DESKTOP = "Tolvaric Engine needs the desktop app.";

let browser;
before(async () => {
  browser = await openBrowser();
});
after(async () => {
  await browser?.close();
});

describe("browser fallback", () => {
  it("serves the boot page with a fresh style nonce under the policy and draws the page over its fallback", async () => {
    const first = await openPage(browser);
    const nonce = await first.page.evaluate(() => document.querySelector("style[nonce]")?.nonce);
    assert.ok(nonce && nonce !== "__TOLVARIC_STYLE_NONCE__");
    assert.equal(await first.page.locator(".kwelb-boot-fallback").count(), 0);
    assert.equal(await first.page.locator(".qv-page-title").textContent(), "Tolvaric Engine");
    const response = await first.page.goto(`${browser.server.origin}/index.html`);
    assert.match(response.headers()["content-security-policy"], /script-src 'self' 'sha256-[A-Za-z0-9+/]{43}='/);
    await first.page.waitForSelector(".qv-titlebar-window-controls");
    const second = await first.page.evaluate(() => document.querySelector("style[nonce]")?.nonce);
    assert.notEqual(second, nonce);
    await first.assertClean();
    await first.page.close();
  });

  for (const language of LANGUAGES) {
    it(`fails every engine action with the desktop-app message in ${language}`, async () => {
      const { page, assertClean } = await openPage(browser, { storage: { "roduze-app-language": language } });
      for (const action of ACTIONS) {
        await page.click(`[data-action="${action}"]`);
        const notice = page.locator(".qv-notice--error");
        await notice.waitFor();
        assert.equal(await notice.textContent(), NEEDS_DESKTOP, `${language} ${action}`);
        await page.waitForSelector(".qv-mig-progress.is-error");
      }
      await assertClean();
      await page.close();
    });
  }

  it("leaves the window buttons without effect and the update indicator hidden", async () => {
    const { page, assertClean } = await openPage(browser, { storage: { "roduze-app-language": "en" } });
    for (const name of ["Minimize", "Maximize", "Close"]) await page.getByRole("button", { name, exact: true }).click();
    await page.waitForTimeout(100);
    assert.equal(await page.locator(".qv-page-title").count(), 1);
    assert.equal(await page.locator(".qv-update").count(), 0);
    assert.equal(await page.evaluate(() => document.body.style.zoom), "85%");
    // The title bar's sizes are divided by the page zoom, so it keeps its height on screen.
    const height = await page.locator(".qv-titlebar-window-controls").evaluate((el) => el.getBoundingClientRect().height);
    assert.ok(height >= 32 && height < 33, `title bar ${height} px high`);
    await assertClean();
    await page.close();
  });
});
