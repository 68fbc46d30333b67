// Texts, markup and colours of the page that a modder sees on the main road, against the built
// page with the fake host fed by recorded engine replies.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { after, before, describe, it } from "node:test";
import { openBrowser, openPage } from "./harness.mjs";
import { installMigrationHost } from "./migrationHost.js";

const rec = JSON.parse(readFileSync(new URL("./recordings/migration.json", import.meta.url), "utf8"));
const P = rec.paths;
const step = (recording, extra = {}) => ({ recording, ...extra });
const loadSteps = (donor = rec.analyze.donor) => [step(rec.analyze.target), step(donor)];

let browser;
before(async () => {
  browser = await openBrowser();
});
after(async () => {
  await browser?.close();
});

async function openMigration({ queues = {}, language = "en", storage = {}, firstStart = false } = {}) {
  const opened = await openPage(browser, {
    host: { replies: { fmod_studio_info: { found: false, version: "", wanted: "" } } },
    storage: { "roduze-app-language": language, ...storage },
    firstStart,
    beforeLoad: { content: `(${installMigrationHost})(${JSON.stringify({ queues })})` },
  });
  await opened.page.waitForFunction(() => window.__fakeHostControl.listenerCount("fmod-migration:progress") > 0);
  return opened;
}

async function fillAndLoad(page) {
  await page.fill("#qv-target-path", P.target);
  await page.fill("#qv-donor-path", P.donor);
  await page.click('[data-action="load"]');
}

describe("section and detail texts", () => {
  const expected = [
    ["pt-BR", "Eventos", "metadata"],
    ["en", "Event selection", "metadata"],
    ["es", "Selección de eventos", "metadatos"],
    ["ja", "イベントの選択", "メタデータ"],
    ["zh-CN", "事件选择", "元数据"],
    ["ru", "Выбор событий", "метаданные"],
  ];
  for (const [language, eventTitle, metadata] of expected) {
    it(`names the event selection and the metadata count in ${language}`, async () => {
      const { page, assertClean } = await openMigration({
        language,
        storage: { "kwelb.tolvaric.mode": "advanced" },
        queues: {
          fmod_analyze_project: loadSteps(),
          fmod_compare_projects: [step(rec.compare)],
          fmod_create_plan: [step(rec.plans.changes)],
        },
      });
      await fillAndLoad(page);
      await page.waitForSelector('[data-testid="event-scope-section"]');
      assert.equal(await page.locator('[data-testid="event-scope-section"] h2').textContent(), eventTitle);
      assert.equal(
        await page.locator('[data-testid="event-scope-section"] [role="radiogroup"]').getAttribute("aria-label"),
        eventTitle,
      );
      await page.click('[data-action="analyze"]');
      await page.waitForSelector('[data-testid="plan-section"]');
      await page.click('[data-action="details"]');
      const labels = await page.locator(".qv-mig-details .qv-mig-strip").first().locator(".qv-meta").allTextContents();
      // The fourth tile of the first strip counts the metadata operations.
      assert.equal(labels[3], metadata);
      await assertClean();
      await page.close();
    });
  }
});

describe("error screen", () => {
  it("replaces the whole page, title bar and header included, when a view fails to render", async () => {
    // A base date the page cannot format makes the old project's line throw while it renders.
    const broken = structuredClone(rec.analyze.donor);
    broken.reply.inventory.baseline.timeMs = "not a time";
    const { page, assertClean } = await openMigration({ queues: { fmod_analyze_project: loadSteps(broken) } });
    await fillAndLoad(page);
    await page.waitForSelector(".qv-error-screen");
    assert.equal(await page.locator('[role="alert"] h1').textContent(), "Something failed in the interface");
    for (const gone of [".qv-titlebar-window-controls", ".qv-titlebar-drag-strip", ".qv-header", ".qv-mig"]) {
      assert.equal(await page.locator(gone).count(), 0, `${gone} stays beside the error screen`);
    }
    const screen = await page.locator(".qv-error-screen").boundingBox();
    assert.equal(screen.y, 0, "the error screen starts at the window's top edge");
    await assertClean({ allowConsoleErrors: true });
    await page.close();
  });
});

describe("intro splash", () => {
  it("is one image named by its thanks and credit lines, and marks its fixed names", async () => {
    const { page, assertClean } = await openMigration({ firstStart: true });
    const intro = page.locator('[data-testid="intro"]');
    await page.waitForSelector(".qv-intro__by");
    assert.equal(await intro.getAttribute("role"), "img");
    const credit = await page.locator(".qv-intro__by").textContent();
    assert.ok(credit.length > 0);
    assert.equal(await intro.getAttribute("aria-label"), `Thanks for choosing Tolvaric Engine. ${credit}`);
    assert.equal(await page.locator(".qv-intro__by").getAttribute("data-qv-no-translate"), "true");
    // The header's wordmark and its glitch copy are fixed names too.
    for (const selector of [".qv-header .qv-logo__word", ".qv-header .qv-logo__glitch"]) {
      assert.equal(await page.locator(selector).getAttribute("data-qv-no-translate"), "true", selector);
    }
    await assertClean();
    await page.close();
  });
});

describe("progress rows", () => {
  it("lay out mark, bold name, ellipsised step and bar in four columns", async () => {
    const { page, assertClean } = await openMigration({
      queues: { fmod_analyze_project: [step(rec.analyze.target, { hold: true, holdAfter: 4 })] },
    });
    await fillAndLoad(page);
    const running = page.locator('[data-operation="load"] .qv-mig-progress__parts > li.is-running');
    await running.locator(".qv-mig-progress__phase").waitFor();
    const row = await running.evaluate((li) => {
      const style = (selector) => getComputedStyle(li.querySelector(selector));
      return {
        children: [...li.children].map((child) => child.className),
        columns: getComputedStyle(li).gridTemplateColumns.split(" ").length,
        nameWeight: style(".qv-mig-progress__name").fontWeight,
        phase: li.querySelector(".qv-mig-progress__phase").textContent,
        phaseOverflow: [style(".qv-mig-progress__phase").textOverflow, style(".qv-mig-progress__phase").overflow],
        stepWrap: style(".qv-mig-progress__step").whiteSpace,
      };
    });
    assert.deepEqual(row.children, [
      "qv-mig-progress__mark",
      "qv-mig-progress__name",
      "qv-mig-progress__step",
      "qv-mig-progress__mini",
    ]);
    assert.equal(row.columns, 4);
    assert.equal(row.nameWeight, "700");
    assert.equal(row.phase, "Reading event index");
    assert.deepEqual(row.phaseOverflow, ["ellipsis", "hidden"]);
    assert.equal(row.stepWrap, "nowrap");
    const pending = page.locator('[data-operation="load"] .qv-mig-progress__parts > li.is-pending');
    assert.deepEqual(await pending.evaluate((li) => [...li.children].map((child) => child.className)), [
      "qv-mig-progress__mark",
      "qv-mig-progress__name",
      "qv-mig-progress__step",
    ]);
    await page.click('[data-operation="load"] .qv-mig-progress__head button');
    await assertClean();
    await page.close();
  });
});

// A computed colour as four channels from 0 to 1, from "rgb(a)(…)" or "color(srgb …)".
function rgba(text) {
  const numbers = text.match(/-?[\d.]+/g).map(Number);
  const [r, g, b, a = 1] = text.startsWith("color(")
    ? numbers
    : [...numbers.slice(0, 3).map((n) => n / 255), numbers[3]];
  return [r, g, b, a].map((n) => Math.min(1, Math.max(0, n)));
}

describe("risk chips", () => {
  it("draw medium in the theme's orange and high with the theme's red border", async () => {
    const { page, assertClean } = await openMigration({
      storage: { "kwelb.tolvaric.mode": "advanced" },
      queues: {
        fmod_analyze_project: loadSteps(),
        fmod_compare_projects: [step(rec.compare)],
        fmod_create_plan: [step(rec.plans.changes)],
      },
    });
    await fillAndLoad(page);
    await page.waitForSelector('[data-action="analyze"]:not([disabled])');
    await page.click('[data-action="analyze"]');
    await page.waitForSelector('[data-testid="plan-section"]');
    await page.click('[data-action="details"]');
    // The colour a declaration resolves to on this page, for comparison with the chips'.
    const resolved = (declarations) =>
      page.evaluate((list) => {
        const probe = document.createElement("span");
        document.querySelector(".qv-mig").append(probe);
        const out = list.map(([property, value]) => {
          probe.style.setProperty(property, value);
          return getComputedStyle(probe).getPropertyValue(property);
        });
        probe.remove();
        return out;
      }, declarations);
    const chip = (risk) =>
      page
        .locator(`.qv-risk--${risk}`)
        .first()
        .evaluate((e) => [getComputedStyle(e).borderTopColor, getComputedStyle(e).color]);

    await page.click('[data-tab="safe"]');
    assert.deepEqual(
      await chip("medium"),
      await resolved([
        ["border-top-color", "color-mix(in srgb, var(--qv-orange) 55%, transparent)"],
        ["color", "var(--qv-orange)"],
      ]),
    );
    await page.click('[data-tab="risk"]');
    const [highBorder] = await chip("high");
    const [red] = await resolved([
      ["border-top-color", "color-mix(in srgb, oklch(70.4% 0.191 22.216) 40%, transparent)"],
    ]);
    // The build may write the mix out as plain sRGB, so the two are compared channel by channel.
    const channels = rgba(highBorder);
    rgba(red).forEach((value, i) => assert.ok(Math.abs(channels[i] - value) < 2 / 255, `${highBorder} is not ${red}`));
    await assertClean();
    await page.close();
  });
});

describe("arrivals below the fold", () => {
  // The page is scrolled back to its top while the engine works, so what arrives lands out of view.
  const scrolledAway = (page) =>
    page.evaluate(() => {
      document.querySelector(".qv-mig-scroll").scrollTop = 0;
    });
  const inView = (page, selector) =>
    page.waitForFunction(
      (s) => {
        const box = document.querySelector(s)?.getBoundingClientRect();
        return box !== undefined && box.height > 0 && box.top >= 0 && box.bottom <= window.innerHeight;
      },
      selector,
      { timeout: 5000 },
    );

  for (const [name, reply, selector] of [
    ["the result", undefined, '[data-testid="all-good"]'],
    [
      "an error",
      { success: false, error: "Projeto novo e projeto antigo precisam ser pastas diferentes." },
      '[data-operation="apply"] .qv-notice--error',
    ],
  ]) {
    it(`brings ${name} into view when it arrives`, async () => {
      const { page, assertClean } = await openMigration({
        storage: { "kwelb.tolvaric.mode": "advanced" },
        queues: {
          fmod_analyze_project: loadSteps(),
          fmod_compare_projects: [step(rec.compare)],
          fmod_create_plan: [step(rec.plans.changes)],
          fmod_apply_migration: [step(rec.apply.direct, { hold: true, holdAfter: 1, ...(reply ? { reply } : {}) })],
        },
      });
      await fillAndLoad(page);
      await page.waitForSelector('[data-action="analyze"]:not([disabled])');
      await page.click('[data-action="analyze"]');
      await page.waitForSelector('[data-testid="plan-section"]');
      await page.click('[data-apply-mode="direct"]');
      await page.click('[data-action="apply"]');
      await page.waitForFunction(() => window.__fakeHostControl.holding > 0);
      await scrolledAway(page);
      await page.evaluate(() => window.__fakeHostControl.release());
      await page.waitForSelector(selector);
      await inView(page, selector);
      await assertClean();
      await page.close();
    });
  }
});
