// The brand on the page: the first-run splash on a fake clock, the header lockup and its slot, the
// display faces under the real policy, and the corner sticker page.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { openBrowser, openPage } from "./harness.mjs";

const calls = (page, command) =>
  page.evaluate((name) => window.__fakeHostControl.calls.filter((c) => c.command === name).map((c) => c.args), command);
const introClass = (page) => page.evaluate(() => document.querySelector(".qv-intro")?.className ?? null);
const seenValue = (page) => page.evaluate(() => localStorage.getItem("roduze-first-run-intro-seen"));

let browser;
before(async () => {
  browser = await openBrowser();
});
after(async () => {
  await browser?.close();
});

// Under the fake clock the page's timers and animation frames wait for the test, so waiting is
// done from here and the page is only given turns of its message loop, which the clock leaves alone.
const settle = (page) =>
  page.evaluate(async () => {
    for (let turn = 0; turn < 3; turn += 1) {
      await new Promise((done) => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => done();
        channel.port2.postMessage(0);
      });
    }
  });

async function until(page, check, arg) {
  const deadline = Date.now() + 10000;
  while (!(await page.evaluate(check, arg))) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${check}`);
    await new Promise((done) => setTimeout(done, 20));
  }
}

// Moves the fake clock and lets the page's rendering catch up with what the timers did.
async function advance(page, ms) {
  await page.clock.runFor(ms);
  await settle(page);
}

async function waitUntilGone(page) {
  await page.waitForSelector(".qv-intro", { state: "detached", timeout: 5000 });
}

describe("first-run splash", () => {
  it("holds the sticker on a first start, then dismisses at 3000 ms, releases at 3320 ms and leaves at 3660 ms", async () => {
    const { page, assertClean } = await openPage(browser, { host: {}, firstStart: true, clock: true });
    await page.waitForSelector(".qv-intro");
    await until(page, () => window.__fakeHostControl.calls.some((c) => c.command === "app_initial_view_ready"));
    assert.deepEqual(await calls(page, "app_initial_view_ready"), [{ holdBrandOverlay: true }]);

    await advance(page, 2999);
    assert.equal(await introClass(page), "qv-intro");
    assert.equal(await seenValue(page), null);
    await advance(page, 1);
    assert.match(await introClass(page), /is-leaving/);
    assert.match(await seenValue(page), /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    await advance(page, 319);
    assert.equal((await calls(page, "app_release_brand_overlay")).length, 0);
    await advance(page, 1);
    assert.equal((await calls(page, "app_release_brand_overlay")).length, 1);
    await advance(page, 339);
    assert.ok(await page.$(".qv-intro"), "still drawn before 660 ms");
    await advance(page, 1);
    await waitUntilGone(page);
    await advance(page, 5000);
    assert.equal((await calls(page, "app_release_brand_overlay")).length, 1);
    await assertClean();
    await page.close();
  });

  for (const [name, trigger] of [
    ["Escape", (page) => page.keyboard.press("Escape")],
    ["Enter", (page) => page.keyboard.press("Enter")],
    ["Space", (page) => page.keyboard.press(" ")],
    ["a pointer press", (page) => page.mouse.click(500, 400)],
  ]) {
    it(`dismisses at once on ${name}; a second trigger while leaving changes nothing`, async () => {
      const { page, assertClean } = await openPage(browser, { host: {}, firstStart: true, clock: true });
      await page.waitForSelector(".qv-intro");
      await advance(page, 500);
      await trigger(page);
      await page.waitForSelector(".qv-intro.is-leaving");
      const seen = await seenValue(page);
      assert.ok(seen);
      await advance(page, 100);
      await page.keyboard.press("Escape");
      await advance(page, 220);
      assert.equal((await calls(page, "app_release_brand_overlay")).length, 1);
      assert.equal(await seenValue(page), seen);
      await advance(page, 340);
      await waitUntilGone(page);
      assert.equal((await calls(page, "app_release_brand_overlay")).length, 1);
      await assertClean();
      await page.close();
    });
  }

  it("with reduced motion releases the sticker at the dismissal and still leaves at 660 ms", async () => {
    const { page, assertClean } = await openPage(browser, {
      host: {},
      firstStart: true,
      clock: true,
      reducedMotion: "reduce",
    });
    await page.waitForSelector(".qv-intro");
    // The art comes a frame after the splash's ground.
    assert.equal(await page.$(".qv-intro__stage"), null);
    await advance(page, 20);
    await page.waitForSelector(".qv-intro__stage");
    const glitchOpacity = await page.evaluate(
      () => getComputedStyle(document.querySelector(".qv-intro__glitch--a")).opacity,
    );
    assert.equal(glitchOpacity, "0");
    await page.keyboard.press("Escape");
    await page.waitForSelector(".qv-intro.is-leaving");
    assert.equal((await calls(page, "app_release_brand_overlay")).length, 1);
    await advance(page, 659);
    assert.ok(await page.$(".qv-intro"));
    await advance(page, 1);
    await waitUntilGone(page);
    await assertClean();
    await page.close();
  });

  it("leaves the title bar usable: a press there does not dismiss, and the thanks line follows the language", async () => {
    const { page, assertClean } = await openPage(browser, {
      host: {},
      firstStart: true,
      clock: true,
      storage: { "roduze-app-language": "en" },
    });
    await page.waitForSelector(".qv-intro");
    await advance(page, 20);
    await page.waitForSelector(".qv-intro__thanks");
    const thanks = () => page.evaluate(() => document.querySelector(".qv-intro__thanks").textContent);
    assert.equal(await thanks(), "Thanks for choosing Tolvaric Engine");
    await page.mouse.click(100, 10);
    assert.equal(await introClass(page), "qv-intro");
    // Playwright's own clicks wait for animation frames, which the paused clock holds back.
    await page.locator(".qv-language__trigger").dispatchEvent("click");
    await page.locator('.qv-language__item[data-language="pt-BR"]').dispatchEvent("click");
    await until(
      page,
      () => document.querySelector(".qv-intro__thanks")?.textContent === "Obrigado por escolher Tolvaric Engine",
    );
    assert.equal(await page.evaluate(() => document.querySelector(".qv-intro__app").textContent), "Tolvaric Engine");
    assert.equal(await introClass(page), "qv-intro");
    await assertClean();
    await page.close();
  });

  it("stays away on a later start, and an empty stored value counts as not seen", async () => {
    const later = await openPage(browser, { host: {} });
    await later.page.waitForFunction(() =>
      window.__fakeHostControl.calls.some((c) => c.command === "app_initial_view_ready"),
    );
    assert.deepEqual(await calls(later.page, "app_initial_view_ready"), [{ holdBrandOverlay: false }]);
    assert.equal(await later.page.$(".qv-intro"), null);
    await later.page.close();

    const empty = await openPage(browser, {
      host: {},
      firstStart: true,
      storage: { "roduze-first-run-intro-seen": "" },
    });
    await empty.page.waitForSelector(".qv-intro");
    await empty.page.waitForFunction(() =>
      window.__fakeHostControl.calls.some((c) => c.command === "app_initial_view_ready"),
    );
    assert.deepEqual(await calls(empty.page, "app_initial_view_ready"), [{ holdBrandOverlay: true }]);
    await empty.assertClean();
    await empty.page.close();
  });
});

describe("header", () => {
  it("shows the lockup until the host reports the sticker, and the slot while it is in use", async () => {
    const { page, assertClean } = await openPage(browser, { host: { brandOverlayActive: true } });
    await page.waitForSelector('[data-testid="brand-slot"]');
    assert.equal(await page.$(".qv-header .qv-logo"), null);
    for (const [payload, lockup] of [
      [false, true],
      [true, false],
      [null, true],
      [undefined, true],
    ]) {
      await page.evaluate((value) => window.__fakeHostControl.emit("app:brand-overlay-change", value), payload);
      await page.waitForSelector(lockup ? ".qv-header .qv-logo.qv-logo--intro" : '[data-testid="brand-slot"]');
    }
    await assertClean();
    await page.close();
  });

  it("loads both display faces from the brand folder under the policy", async () => {
    const { page, assertClean } = await openPage(browser, { host: {} });
    await page.waitForSelector(".qv-header .qv-logo__word");
    const loaded = await page.evaluate(async () => {
      await document.fonts.load('900 46px "Amarillo USAF"', "TOLVARIC");
      await document.fonts.load('400 15px "KWELB Ops"', "ENGINE");
      return [...document.fonts]
        .filter((face) => face.status === "loaded")
        .map((face) => face.family.replaceAll('"', ""));
    });
    assert.ok(loaded.includes("Amarillo USAF"), loaded.join());
    assert.ok(loaded.includes("KWELB Ops"), loaded.join());
    await assertClean();
    await page.close();
  });
});

describe("corner sticker page", () => {
  async function openSticker({ reducedMotion } = {}) {
    const page = await browser.context.newPage();
    const problems = [];
    page.on("console", (message) => {
      if (message.type() === "error") problems.push(message.text());
    });
    page.on("pageerror", (error) => problems.push(error.message));
    if (reducedMotion) await page.emulateMedia({ reducedMotion });
    await page.addInitScript(() => {
      window.__policyViolations = [];
      document.addEventListener("securitypolicyviolation", (event) =>
        window.__policyViolations.push(`${event.violatedDirective} ${event.blockedURI}`),
      );
    });
    await page.goto(`${browser.server.origin}/brand-overlay.html`);
    await page.evaluate(() => document.fonts.ready);
    return { page, problems };
  }
  const logoOpacity = (page) => page.evaluate(() => getComputedStyle(document.querySelector(".logo")).opacity);

  it("loads its faces and gear under the policy with no script, and is invisible until the host adds a class", async () => {
    const { page, problems } = await openSticker();
    const state = await page.evaluate(async () => {
      await document.fonts.load('900 78px "Amarillo USAF"', "TOLVARIC");
      await document.fonts.load('400 26px "KWELB Ops"', "ENGINE");
      return {
        scripts: document.scripts.length,
        faces: [...document.fonts]
          .filter((face) => face.status === "loaded")
          .map((face) => face.family.replaceAll('"', ""))
          .sort(),
        gears: [...document.images].map((image) => image.complete && image.naturalWidth > 0),
        words: [
          document.querySelector(".word").firstChild.textContent,
          document.querySelector(".glitch").textContent,
          getComputedStyle(document.querySelector(".word"), "::before").content,
          getComputedStyle(document.querySelector(".word"), "::after").content,
        ],
        violations: window.__policyViolations,
      };
    });
    assert.equal(state.scripts, 0);
    assert.deepEqual(state.faces, ["Amarillo USAF", "KWELB Ops"]);
    assert.deepEqual(state.gears, [true, true]);
    assert.deepEqual(state.words, ["TOLVARIC", "TOLVARIC", '"TOLVARIC"', '"TOLVARIC"']);
    assert.deepEqual(state.violations, []);
    assert.deepEqual(problems, []);
    assert.equal(await logoOpacity(page), "0");
    await page.close();
  });

  it("slaps in on enter, fades in on shown, and vanishes at once when both are removed", async () => {
    const { page } = await openSticker();
    await page.evaluate(() => document.documentElement.classList.add("enter"));
    const animations = await page.evaluate(() =>
      document
        .getAnimations()
        .map((a) => a.animationName)
        .sort(),
    );
    assert.ok(animations.includes("stick") && animations.includes("lay"), animations.join());
    await page.evaluate(() =>
      Promise.all(
        document
          .getAnimations()
          .filter((a) => a.animationName === "stick")
          .map((a) => a.finished),
      ),
    );
    assert.equal(await logoOpacity(page), "1");
    await page.evaluate(() => document.documentElement.classList.remove("enter", "shown"));
    assert.equal(await logoOpacity(page), "0");
    await page.evaluate(() => document.documentElement.classList.add("shown"));
    const transition = await page.evaluate(() => getComputedStyle(document.querySelector(".logo")).transitionDuration);
    assert.equal(transition, "0.16s");
    await page.close();
  });

  it("with reduced motion shows the sticker at once on enter and keeps the gear and glitch still", async () => {
    const { page } = await openSticker({ reducedMotion: "reduce" });
    await page.evaluate(() => document.documentElement.classList.add("enter"));
    assert.equal(await logoOpacity(page), "1");
    assert.deepEqual(await page.evaluate(() => document.getAnimations().map((a) => a.animationName)), []);
    await page.close();
  });
});
