// The page inside a desktop host: a fake host that speaks the wire contract, fed with recordings.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { openBrowser, openPage, setLanguageViaMenu } from "./harness.mjs";

const control = (page, fn, arg) => page.evaluate(fn, arg);
const calls = (page, command) =>
  page.evaluate((name) => window.__fakeHostControl.calls.filter((c) => c.command === name).map((c) => c.args), command);

let browser;
before(async () => {
  browser = await openBrowser();
});
after(async () => {
  await browser?.close();
});

// The indicator lives 900 ms; on a loaded machine a plain wait could miss it, so every text it
// shows is collected as it appears.
async function watchScaleIndicator(page) {
  await page.evaluate(() => {
    window.__indicatorTexts = [];
    new MutationObserver(() => {
      const text = document.querySelector('[data-testid="scale-indicator"]')?.textContent;
      if (text && window.__indicatorTexts.at(-1) !== text) window.__indicatorTexts.push(text);
    }).observe(document.body, { childList: true, subtree: true, characterData: true });
  });
}

async function waitForListener(page, event) {
  await page.waitForFunction((name) => window.__fakeHostControl.listenerCount(name) > 0, event);
}

describe("languages", () => {
  it("follows the system preferences on first start without storing them", async () => {
    const { page, assertClean } = await openPage(browser, { host: {}, languages: ["de-DE", "fr"] });
    assert.equal(await page.locator(".qv-titlebar-close-button").getAttribute("aria-label"), "Close");
    assert.equal(await page.evaluate(() => localStorage.getItem("roduze-app-language")), null);
    await assertClean();
    await page.close();
  });

  it("keeps a language chosen in the menu across a reload", async () => {
    const { page, assertClean } = await openPage(browser, { host: {}, storage: { "roduze-app-language": "pt-BR" } });
    assert.equal(await page.locator(".qv-titlebar-close-button").getAttribute("aria-label"), "Fechar");
    await setLanguageViaMenu(page, "ru");
    await page.waitForFunction(
      () => document.querySelector(".qv-titlebar-close-button")?.getAttribute("aria-label") === "Закрыть",
    );
    assert.equal(await page.locator(".qv-language__panel").count(), 0);
    await page.reload();
    await page.waitForSelector(".qv-titlebar-window-controls");
    assert.equal(await page.evaluate(() => localStorage.getItem("roduze-app-language")), "ru");
    assert.equal(
      await page
        .locator(".qv-language__trigger img")
        .getAttribute("src")
        .then((s) => s.startsWith("data:image/svg")),
      true,
    );
    await page.waitForFunction(
      () => document.querySelector(".qv-titlebar-close-button")?.getAttribute("aria-label") === "Закрыть",
    );
    await assertClean();
    await page.close();
  });

  it("closes the menu on Escape and on a press outside, not on a press inside its panel", async () => {
    const { page, assertClean } = await openPage(browser, { host: {} });
    await page.click(".qv-language__trigger");
    await page.click(".qv-language__panel", { position: { x: 2, y: 2 } });
    assert.equal(await page.locator(".qv-language__panel").count(), 1);
    await page.keyboard.press("Escape");
    assert.equal(await page.locator(".qv-language__panel").count(), 0);
    await page.click(".qv-language__trigger");
    await page.mouse.click(300, 400);
    assert.equal(await page.locator(".qv-language__panel").count(), 0);
    await assertClean();
    await page.close();
  });
});

describe("interface scale", () => {
  it("applies the stored scale at start and steps it with Ctrl and the wheel", async () => {
    const { page, assertClean } = await openPage(browser, { host: {}, storage: { "qv-hud-scale": "87" } });
    assert.deepEqual(await control(page, () => window.__fakeHostControl.zoom), [85]);
    assert.equal(await page.evaluate(() => localStorage.getItem("qv-hud-scale")), "85");
    assert.equal(
      await page.evaluate(() =>
        getComputedStyle(document.documentElement).getPropertyValue("--qv-titlebar-height").trim(),
      ),
      "38px",
    );

    await watchScaleIndicator(page);
    await page.mouse.move(500, 400);
    await page.keyboard.down("Control");
    await page.mouse.wheel(0, -100);
    await page.mouse.wheel(0, -100);
    await page.keyboard.up("Control");
    const indicator = page.getByTestId("scale-indicator");
    await page.waitForFunction(() => window.__indicatorTexts.some((text) => text.endsWith("95%")));
    assert.deepEqual(await control(page, () => window.__fakeHostControl.zoom), [85, 90, 95]);
    assert.equal(await page.evaluate(() => localStorage.getItem("qv-hud-scale")), "95");
    assert.equal(
      await page.evaluate(() =>
        getComputedStyle(document.documentElement).getPropertyValue("--qv-titlebar-controls-width").trim(),
      ),
      "146px",
    );
    await indicator.waitFor({ state: "detached", timeout: 3000 });

    await page.mouse.wheel(0, -100);
    await page.waitForTimeout(100);
    assert.deepEqual(await control(page, () => window.__fakeHostControl.zoom), [85, 90, 95]);
    await assertClean();
    await page.close();
  });

  it("keeps the limit and still shows the indicator at 125", async () => {
    const { page, assertClean } = await openPage(browser, {
      host: {},
      storage: { "qv-hud-scale": "125", "roduze-app-language": "en" },
    });
    await watchScaleIndicator(page);
    await page.mouse.move(500, 400);
    await page.keyboard.down("Control");
    await page.mouse.wheel(0, -100);
    await page.keyboard.up("Control");
    await page.waitForFunction(() => window.__indicatorTexts.length > 0);
    assert.deepEqual(await page.evaluate(() => window.__indicatorTexts), ["Interface scale125%"]);
    assert.deepEqual(await control(page, () => window.__fakeHostControl.zoom), [125]);
    await assertClean();
    await page.close();
  });
});

describe("update indicator", () => {
  it("follows updates:status events and shows the notes of the page language as text", async () => {
    const { page, assertClean } = await openPage(browser, { host: {}, storage: { "roduze-app-language": "en" } });
    await waitForListener(page, "updates:status");
    assert.equal(await page.locator(".qv-update").count(), 0);
    const notes = '## en\n- Faster <img src="/x" onerror="window.hit=1"> plans\n## pt-br\n- Planos';
    await control(
      page,
      (notes) =>
        window.__fakeHostControl.emit("updates:status", {
          availableVersion: "1.3.0",
          progressPercent: 37.6,
          releaseNotes: notes,
          state: "downloading",
          supported: true,
        }),
      notes,
    );
    const button = page.locator(".qv-titlebar-update-button");
    await button.waitFor();
    assert.equal(await button.getAttribute("aria-label"), "Update 1.3.0. Downloading in the background: 38%");
    assert.equal(await button.getAttribute("aria-disabled"), "true");
    assert.equal(await page.locator(".qv-update__fill").evaluate((el) => el.style.width), "38%");
    await button.hover();
    const panel = page.locator(".qv-update__panel");
    await panel.waitFor();
    assert.deepEqual(await panel.locator("li").allTextContents(), [
      'Faster <img src="/x" onerror="window.hit=1"> plans',
    ]);
    assert.equal(await panel.locator("img").count(), 0);

    await control(page, () =>
      window.__fakeHostControl.emit("updates:status", {
        availableVersion: "1.3.0",
        progressPercent: 100,
        state: "ready",
        supported: true,
      }),
    );
    await page.waitForFunction(
      () => document.querySelector(".qv-titlebar-update-button")?.getAttribute("aria-disabled") === "false",
    );
    assert.equal(await page.locator(".qv-update__track").count(), 0);
    await button.click();
    await page.waitForFunction(() =>
      window.__fakeHostControl.calls.some((c) => c.command === "install_and_restart_update"),
    );

    await control(page, () =>
      window.__fakeHostControl.emit("updates:status", { state: "error", error: "bad signature", supported: true }),
    );
    await page.locator(".qv-update").waitFor({ state: "detached" });
    assert.equal(await page.evaluate(() => window.hit), undefined);
    await assertClean();
    await page.close();
  });
});

describe("update installation", () => {
  it("asks first while the engine works, and Cancel leaves everything as it was", async () => {
    const ready = { availableVersion: "1.3.0", progressPercent: 100, state: "ready", supported: true };
    const { page, assertClean } = await openPage(browser, {
      host: { busy: true, dialogAnswers: ["cancel", "ok"], updateStatus: ready },
      storage: { "roduze-app-language": "en" },
    });
    const button = page.locator(".qv-titlebar-update-button");
    await page.waitForFunction(
      () => document.querySelector(".qv-titlebar-update-button")?.getAttribute("aria-disabled") === "false",
    );
    await button.click();
    await page.waitForFunction(() => window.__fakeHostControl.dialogs.length === 1);
    const [dialog] = await control(page, () => window.__fakeHostControl.dialogs);
    assert.match(dialog.message, /^Tolvaric Engine is still working\.\n\nUpdating now/);
    await page.waitForTimeout(50);
    assert.equal((await calls(page, "install_and_restart_update")).length, 0);
    await button.click();
    await page.waitForFunction(() =>
      window.__fakeHostControl.calls.some((c) => c.command === "install_and_restart_update"),
    );
    // The host answered that nothing was installed: the button is usable again.
    await page.waitForFunction(
      () => document.querySelector(".qv-titlebar-update-button")?.getAttribute("aria-disabled") === "false",
    );
    await assertClean();
    await page.close();
  });
});

describe("close guard", () => {
  it("asks before closing while the engine works, in the current language", async () => {
    const { page, assertClean } = await openPage(browser, {
      host: { busy: true, dialogAnswers: ["cancel", "ok"] },
      storage: { "roduze-app-language": "pt-BR" },
    });
    await waitForListener(page, "app:close-requested");
    await setLanguageViaMenu(page, "en");
    await page.waitForFunction(
      () => document.querySelector(".qv-titlebar-close-button")?.getAttribute("aria-label") === "Close",
    );
    await control(page, () => window.__fakeHostControl.emit("app:close-requested"));
    await page.waitForFunction(() => window.__fakeHostControl.dialogs.length === 1);
    const [dialog] = await control(page, () => window.__fakeHostControl.dialogs);
    assert.deepEqual(dialog, {
      message:
        "Tolvaric Engine is still working.\n\nClosing now stops that step and can leave files incomplete. Continue anyway?",
      title: "Tolvaric Engine",
      kind: "warning",
      buttons: { okCancelCustom: ["Continue anyway", "Cancel"] },
    });
    await page.waitForTimeout(50);
    assert.equal(await control(page, () => window.__fakeHostControl.closed), false);

    await control(page, () => window.__fakeHostControl.emit("app:close-requested"));
    await page.waitForFunction(() => window.__fakeHostControl.closed === true);
    await assertClean();
    await page.close();
  });

  it("closes at once from the close button when the engine is idle", async () => {
    const { page, assertClean } = await openPage(browser, { host: {} });
    await page.click(".qv-titlebar-close-button");
    await page.waitForFunction(() => window.__fakeHostControl.closed === true);
    assert.equal(await control(page, () => window.__fakeHostControl.dialogs.length), 0);
    await page.mouse.move(100, 10);
    await page.mouse.down();
    await page.mouse.up();
    assert.equal((await calls(page, "plugin:window|start_dragging")).length, 1);
    await assertClean();
    await page.close();
  });
});

describe("first view", () => {
  it("signals the first view once and holds nothing back", async () => {
    const { page, assertClean } = await openPage(browser, { host: {} });
    await page.waitForFunction(() =>
      window.__fakeHostControl.calls.some((c) => c.command === "app_initial_view_ready"),
    );
    assert.deepEqual(await calls(page, "app_initial_view_ready"), [{ holdBrandOverlay: false }]);
    const marks = await page.evaluate(() => performance.getEntriesByType("mark").map((m) => m.name));
    assert.deepEqual(
      marks.filter((m) => m.startsWith("roduze:")),
      ["roduze:app-content-mounted", "roduze:app-first-frame"],
    );
    await assertClean();
    await page.close();
  });

  // The shell's first commit, its effects and the request for the mark's frame all happen before the
  // browser paints, so the mark belongs to the frame that first draws the shell, not to a later one.
  for (const firstStart of [false, true]) {
    it(`marks the first frame in the frame that first draws the shell${firstStart ? ", under the first-run splash" : ""}`, async () => {
      const { page, assertClean } = await openPage(browser, {
        host: {},
        firstStart,
        beforeLoad: () => {
          new MutationObserver((_, observer) => {
            if (!document.querySelector(".qv-page-title")) return;
            observer.disconnect();
            window.__shellInDocument = performance.getEntriesByName("roduze:app-content-mounted", "mark").length;
            requestAnimationFrame(() => {
              window.__markedInFirstFrame = performance.getEntriesByName("roduze:app-first-frame", "mark").length;
            });
          }).observe(document, { subtree: true, childList: true });
        },
      });
      await page.waitForFunction(() => window.__markedInFirstFrame !== undefined);
      // The effects had run by the time the shell's commit was seen, and the mark was in that frame.
      assert.deepEqual(await page.evaluate(() => [window.__shellInDocument, window.__markedInFirstFrame]), [1, 1]);
      assert.equal(await page.locator(".qv-page-title").textContent(), "Tolvaric Engine");
      await assertClean();
      await page.close();
    });
  }

  it("shows the window when every storage access throws", async () => {
    const { page, assertClean } = await openPage(browser, {
      host: {},
      languages: ["ja-JP"],
      beforeLoad: () => {
        for (const name of ["getItem", "setItem", "removeItem"]) {
          Storage.prototype[name] = () => {
            throw new DOMException("storage is locked", "SecurityError");
          };
        }
      },
    });
    await page.waitForFunction(() =>
      window.__fakeHostControl.calls.some((c) => c.command === "app_initial_view_ready"),
    );
    assert.deepEqual(await control(page, () => window.__fakeHostControl.zoom), [85]);
    await setLanguageViaMenu(page, "en");
    await page.waitForFunction(
      () => document.querySelector(".qv-titlebar-close-button")?.getAttribute("aria-label") === "Close",
    );
    await assertClean();
    await page.close();
  });

  it("still shows the window with the error screen when the first render fails", async () => {
    const { page, assertClean, problems } = await openPage(browser, {
      host: {},
      storage: { "roduze-app-language": "en" },
      readySelector: '[role="alert"]',
      // The migration page trims its empty path fields in its first render; nothing before it
      // trims an empty text, so this fails that render alone.
      beforeLoad: () => {
        const trim = String.prototype.trim;
        String.prototype.trim = function brokenForEmptyText() {
          if (this.length === 0) throw new Error("text trimming is unavailable");
          return trim.call(this);
        };
      },
    });
    const alert = page.getByRole("alert");
    await alert.waitFor();
    assert.match(await alert.textContent(), /Something failed in the interface/);
    assert.equal(await page.getByRole("button", { name: "Reload" }).count(), 1);
    // The error screen stands alone: no title bar, no window buttons.
    assert.equal(await page.locator(".qv-titlebar-close-button").count(), 0);
    await page.waitForFunction(() =>
      window.__fakeHostControl.calls.some((c) => c.command === "app_initial_view_ready"),
    );
    assert.equal((await calls(page, "app_initial_view_ready")).length, 1);
    assert.ok(problems.some((p) => p.includes("text trimming is unavailable")));
    await assertClean({ allowConsoleErrors: true });
    await page.close();
  });
});
