// The page in an ordinary browser: the browser fallback of the bridge.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { openBrowser, openPage, setLanguageViaMenu } from "./harness.mjs";

const LANGUAGES = ["pt-BR", "en", "es", "ja", "zh-CN", "ru"];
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
    // Loading is the first engine action and the only one a page without projects can start.
    it(`fails the engine's load with the desktop-app message in ${language}`, async () => {
      const { page, assertClean } = await openPage(browser, { storage: { "roduze-app-language": language } });
      await page.fill("#qv-target-path", "/projects/new");
      await page.fill("#qv-donor-path", "/projects/old");
      await page.click('[data-action="load"]');
      const notice = page.locator(".qv-notice--error");
      await notice.waitFor();
      assert.equal(await notice.textContent(), NEEDS_DESKTOP, language);
      await page.waitForSelector(".qv-mig-progress.is-error");
      assert.equal(await page.locator('[data-testid="mode-section"]').count(), 0);
      await assertClean();
      await page.close();
    });
  }

  // The page waits for the start language's module before its first render, so a start in another
  // language never draws the Portuguese texts first.
  for (const [name, options] of [
    ["a stored English choice", { storage: { "roduze-app-language": "en" } }],
    ["an English system", { languages: ["en-GB", "en"] }],
  ]) {
    it(`draws its first frame in English for ${name}`, async () => {
      const watchTexts = () => {
        window.__sawPortuguese = false;
        new MutationObserver(() => {
          if (document.body?.textContent?.includes("Carregar projetos")) window.__sawPortuguese = true;
        }).observe(document, { subtree: true, childList: true, characterData: true });
      };
      // The early fetch and the load the first render waits on are one request.
      let asked = 0;
      const counting = async (route) => {
        asked += 1;
        await route.continue().catch(() => undefined);
      };
      await browser.context.route("**/assets/en-*.js", counting);
      try {
        const { page, assertClean } = await openPage(browser, { ...options, beforeLoad: watchTexts });
        await page.waitForFunction(() => performance.getEntriesByName("roduze:app-first-frame").length > 0);
        assert.equal(await page.locator('[data-action="load"]').textContent(), "Load projects");
        assert.equal(await page.evaluate(() => window.__sawPortuguese), false);
        assert.equal(asked, 1);
        await assertClean();
        await page.close();
      } finally {
        await browser.context.unroute("**/assets/en-*.js", counting);
      }
    });
  }

  it("still draws the page, in Portuguese, when the start language's module fails, and asks again on a later switch", async () => {
    let reachable = false;
    let asked = 0;
    const failing = async (route) => {
      asked += 1;
      if (reachable) await route.continue().catch(() => undefined);
      else await route.abort("failed");
    };
    await browser.context.route("**/assets/en-*.js", failing);
    try {
      const { page, assertClean } = await openPage(browser, { storage: { "roduze-app-language": "en" } });
      await page.waitForFunction(() => performance.getEntriesByName("roduze:app-first-frame").length > 0);
      assert.equal(await page.locator('[data-action="load"]').textContent(), "Carregar projetos");
      assert.ok(asked >= 1);
      reachable = true;
      await setLanguageViaMenu(page, "es");
      await setLanguageViaMenu(page, "en");
      await page.waitForFunction(() => document.querySelector('[data-action="load"]')?.textContent === "Load projects");
      // The failure is reported on the console; nothing else may be.
      await assertClean({ allowConsoleErrors: true });
      await page.close();
    } finally {
      await browser.context.unroute("**/assets/en-*.js", failing);
    }
  });

  it("leaves the window buttons without effect and the update indicator hidden", async () => {
    const { page, assertClean } = await openPage(browser, { storage: { "roduze-app-language": "en" } });
    for (const name of ["Minimize", "Maximize", "Close"]) await page.getByRole("button", { name, exact: true }).click();
    await page.waitForTimeout(100);
    assert.equal(await page.locator(".qv-page-title").count(), 1);
    assert.equal(await page.locator(".qv-update").count(), 0);
    assert.equal(await page.evaluate(() => document.body.style.zoom), "85%");
    // The title bar's sizes are divided by the page zoom, so it keeps its height on screen.
    const height = await page
      .locator(".qv-titlebar-window-controls")
      .evaluate((el) => el.getBoundingClientRect().height);
    assert.ok(height >= 32 && height < 33, `title bar ${height} px high`);
    await assertClean();
    await page.close();
  });
});
