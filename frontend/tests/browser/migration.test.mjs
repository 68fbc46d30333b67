// The migration page against the fake host, fed with engine replies recorded on generated pairs
// (tools/frontend_recordings/record_migration.mjs).
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { after, before, describe, it } from "node:test";
import { openBrowser, openPage } from "./harness.mjs";
import { installMigrationHost } from "./migrationHost.js";

const rec = JSON.parse(readFileSync(new URL("./recordings/migration.json", import.meta.url), "utf8"));
const P = rec.paths;
const FOUND = { found: true, version: "2.02.22", wanted: "2.02.22" };

let browser;
before(async () => {
  browser = await openBrowser();
});
after(async () => {
  await browser?.close();
});

const step = (recording, extra = {}) => ({ recording, ...extra });
const loadSteps = (donor = rec.analyze.donor) => [step(rec.analyze.target), step(donor)];

async function openMigration({
  queues = {},
  language = "en",
  storage = {},
  studioInfo = FOUND,
  stepMs = 0,
  replies = {},
} = {}) {
  const opened = await openPage(browser, {
    host: { replies: { fmod_studio_info: studioInfo, ...replies } },
    storage: { "roduze-app-language": language, ...storage },
    beforeLoad: { content: `(${installMigrationHost})(${JSON.stringify({ queues, stepMs })})` },
  });
  await opened.page.waitForFunction(() => window.__fakeHostControl.listenerCount("fmod-migration:progress") > 0);
  return opened;
}

const calls = (page, command) =>
  page.evaluate((name) => window.__fakeHostControl.calls.filter((c) => c.command === name).map((c) => c.args), command);
const text = (page, selector) => page.locator(selector).first().textContent();
const count = (page, selector) => page.locator(selector).count();

async function load(page, { target = P.target, donor = P.donor } = {}) {
  await page.fill("#qv-target-path", target);
  await page.fill("#qv-donor-path", donor);
  await page.click('[data-action="load"]');
  await page.waitForSelector('[data-operation="load"] .qv-mig-progress:not(.is-running)');
}

async function notifications(page) {
  return (await calls(page, "plugin:notification|notify")).map(
    (args) => args.options?.body ?? args.body ?? JSON.stringify(args),
  );
}

describe("loading", () => {
  it("shows both projects' lines and the simple flow once both are read", async () => {
    const { page, assertClean } = await openMigration({ queues: { fmod_analyze_project: loadSteps() } });
    assert.equal(await page.locator('[data-action="load"]').isDisabled(), true);
    await load(page);
    assert.match(await text(page, '[data-operation="load"] .qv-mig-progress__title'), /^Done in \d+s$/);
    const meta = page.locator('[data-field="donor"] .qv-mig-field__meta');
    const donor = rec.analyze.donor.reply.inventory;
    assert.equal(
      await meta.locator("strong").textContent(),
      `FMOD ${/\d+\.\d+\.\d+/.exec(donor.readmeFmodVersion)[0]}`,
    );
    const expectedDate = new Intl.DateTimeFormat("en", { dateStyle: "medium" }).format(new Date(donor.baseline.timeMs));
    assert.equal(await meta.locator("span").first().textContent(), `base ${expectedDate}`);
    assert.equal(await meta.locator("span").last().textContent(), `${donor.summary.eventCount} events`);
    assert.deepEqual(await calls(page, "fmod_analyze_project"), [
      { label: "target", projectPath: P.target },
      { label: "donor", projectPath: P.donor },
    ]);
    assert.equal(await page.locator('[data-mode="simple"][role="radio"]').getAttribute("aria-checked"), "true");
    assert.equal(
      await text(page, '[data-testid="simple-promise"]'),
      "Brings what you made or edited in the old project. What you never touched stays as the new project has it, with Gaijin's updates.Both projects stay untouched: the result is a copy.",
    );
    // Typing into the output field keeps everything; typing into a project field forgets the projects.
    await page.fill("#qv-output-path", "/somewhere");
    assert.equal(await count(page, '[data-testid="mode-section"]'), 1);
    await page.fill("#qv-donor-path", `${P.donor}x`);
    assert.equal(await count(page, '[data-testid="mode-section"]'), 0);
    assert.equal(await count(page, ".qv-mig-field__meta"), 0);
    assert.equal(await count(page, ".qv-mig-progress"), 0);
    await assertClean();
    await page.close();
  });

  it("keeps the new project's line when the old one fails, and shows the engine's message translated", async () => {
    const { page, assertClean } = await openMigration({
      language: "pt-BR",
      queues: {
        fmod_analyze_project: [
          step(rec.analyze.target),
          { reply: { success: false, error: "Pasta do projeto FMOD nao encontrada." } },
        ],
      },
    });
    await load(page);
    assert.equal(await count(page, '[data-field="target"] .qv-mig-field__meta'), 1);
    assert.equal(await count(page, '[data-testid="mode-section"]'), 0);
    assert.equal(await count(page, '[data-operation="load"] .qv-mig-progress.is-error'), 1);
    assert.equal(
      await text(page, '[data-operation="load"] .qv-notice--error'),
      "Pasta do projeto FMOD não encontrada.",
    );
    await assertClean();
    await page.close();
  });

  it("refuses Load while a path is blank and shows the step's own text for an empty engine error", async () => {
    const { page, assertClean } = await openMigration({
      queues: { fmod_analyze_project: [{ reply: { success: false, error: "" } }] },
    });
    await page.fill("#qv-target-path", "   ");
    await page.fill("#qv-donor-path", P.donor);
    assert.equal(await page.locator('[data-action="load"]').isDisabled(), true);
    await page.fill("#qv-target-path", P.target);
    await page.click('[data-action="load"]');
    await page.waitForSelector(".qv-notice--error");
    assert.equal(await text(page, ".qv-notice--error"), "Could not analyze the new project.");
    await assertClean();
    await page.close();
  });
});

describe("simple migration", () => {
  it("migrates into a copy with one plan and one apply, then checks the copy in FMOD Studio", async () => {
    const check = {
      version: "2.02.22",
      checked: 9,
      sounds: 14,
      seconds: 75,
      counts: { notFound: 0, noAudio: 0, missingAsset: 0 },
      errors: [],
    };
    const { page, assertClean } = await openMigration({
      queues: {
        fmod_analyze_project: loadSteps(),
        fmod_create_plan: [step(rec.plans.changes)],
        fmod_apply_migration: [step(rec.apply.copy)],
        fmod_studio_check: [{ reply: { success: true, check } }],
      },
    });
    await load(page);
    assert.equal(await page.locator('[data-action="migrate"]').isDisabled(), true);
    await page.fill("#qv-output-path", ` ${P.output} `);
    await page.click('[data-action="migrate"]');
    await page.waitForSelector('[data-testid="result"]');

    assert.equal((await calls(page, "fmod_compare_projects")).length, 0);
    const [planCall] = await calls(page, "fmod_create_plan");
    assert.deepEqual(planCall.eventSelection, { mode: "all" });
    assert.equal(planCall.scope, "changes");
    const [applyCall] = await calls(page, "fmod_apply_migration");
    assert.deepEqual(Object.keys(applyCall.payload), [
      "applyMode",
      "targetProjectPath",
      "donorProjectPath",
      "eventSelection",
      "outputRootPath",
      "planId",
      "scope",
    ]);
    assert.deepEqual(applyCall.payload, {
      applyMode: "copy",
      targetProjectPath: P.target,
      donorProjectPath: P.donor,
      eventSelection: { mode: "all" },
      outputRootPath: P.output,
      planId: rec.plans.changes.reply.plan.id,
      scope: "changes",
    });

    const result = rec.apply.copy.reply.result;
    const summary = rec.plans.changes.reply.plan.summary;
    const events = summary.eventXmlOperations + summary.createdEvents;
    assert.match(
      await text(page, '[data-testid="result"] .qv-mig-plan-line'),
      new RegExp(`^${events} events and \\d+ audio files of yours came along \\(.+\\)\\.$`),
    );
    assert.equal(
      await text(page, '[data-testid="all-good"]'),
      `All good: the ${result.validation.transplantedEventCount} migrated events came out as planned.`,
    );
    assert.equal(await text(page, '[data-action="open-output"]'), "Open output");
    assert.equal(await text(page, '[data-testid="result-paths"]'), result.appliedProjectPath);
    assert.equal(await count(page, '[data-testid="result"].is-warning'), 0);
    assert.deepEqual(await notifications(page), [
      "The new and old projects have finished loading.",
      "Migration and validation are complete.",
    ]);

    await page.click('[data-action="open-manifest"]');
    assert.deepEqual(await calls(page, "show_item_in_folder"), [{ fullPath: result.manifestPath }]);

    await page.click('[data-action="studio-check"]');
    await page.waitForSelector('[data-testid="studio-outcome"]');
    assert.equal(
      await text(page, '[data-testid="studio-outcome"]'),
      "FMOD Studio 2.02.22 opened the copy in 1:15: the 9 migrated events loaded and their 14 sounds point to audio files that exist.",
    );
    assert.equal((await calls(page, "fmod_studio_info")).length, 1);
    await assertClean();
    await page.close();
  });

  it("migrates directly without an output folder and offers no FMOD Studio check", async () => {
    const { page, assertClean } = await openMigration({
      queues: {
        fmod_analyze_project: loadSteps(),
        fmod_create_plan: [step(rec.plans.changes)],
        fmod_apply_migration: [step(rec.apply.direct)],
      },
    });
    await load(page);
    await page.click('[data-apply-mode="direct"]');
    assert.equal(await count(page, "#qv-output-path"), 0);
    assert.equal(
      await text(page, '[data-testid="direct-warning"]'),
      "This changes the selected new project directly. Replaced files are backed up inside the project.",
    );
    await page.click('[data-action="migrate"]');
    await page.waitForSelector('[data-testid="result"]');
    const [applyCall] = await calls(page, "fmod_apply_migration");
    assert.equal(applyCall.payload.applyMode, "direct");
    assert.equal("outputRootPath" in applyCall.payload, false);
    const result = rec.apply.direct.reply.result;
    assert.equal(await text(page, '[data-action="open-output"]'), "Open project");
    assert.equal(
      await page.locator('[data-testid="result-paths"] span').nth(1).textContent(),
      `Backup folder: ${result.backupRootPath}`,
    );
    assert.equal((await calls(page, "fmod_studio_info")).length, 0);
    assert.equal(await count(page, '[data-action="studio-check"]'), 0);
    await assertClean();
    await page.close();
  });

  it("reads the new project again before migrating a second time after a direct migration", async () => {
    const { page, assertClean } = await openMigration({
      queues: {
        fmod_analyze_project: [...loadSteps(), step(rec.analyze.target)],
        fmod_create_plan: [step(rec.plans.changes), step(rec.plans.nothing)],
        fmod_apply_migration: [step(rec.apply.direct)],
      },
    });
    await load(page);
    await page.click('[data-apply-mode="direct"]');
    await page.click('[data-action="migrate"]');
    await page.waitForSelector('[data-testid="result"]');
    await page.click('[data-action="migrate"]');
    await page.waitForSelector('[data-testid="nothing-to-bring"]');
    assert.deepEqual(await calls(page, "fmod_analyze_project"), [
      { label: "target", projectPath: P.target },
      { label: "donor", projectPath: P.donor },
      { label: "target", projectPath: P.target },
    ]);
    assert.equal((await calls(page, "fmod_create_plan")).length, 2);
    assert.equal(await count(page, ".qv-notice--error"), 0);
    await assertClean();
    await page.close();
  });

  it("says there is nothing to bring and lists what stayed behind without applying", async () => {
    const { page, assertClean } = await openMigration({
      queues: { fmod_analyze_project: loadSteps(), fmod_create_plan: [step(rec.plans.nothing)] },
    });
    await load(page);
    await page.fill("#qv-output-path", P.output);
    await page.click('[data-action="migrate"]');
    await page.waitForSelector('[data-testid="nothing-to-bring"]');
    assert.equal(
      await text(page, '[data-testid="nothing-to-bring"] .qv-notice'),
      "Nothing you changed differs from what the new project already has. There is nothing to migrate.",
    );
    const left = rec.plans.nothing.reply.plan.leftBehind;
    assert.equal(await count(page, '[data-testid="left-behind"] li'), left.length);
    assert.equal(
      await count(page, '[data-testid="left-behind"] .qv-mig-hint'),
      left.filter((i) => i.canReplace).length,
    );
    assert.equal(await count(page, '[data-testid="left-behind"] [role="checkbox"]'), 0);
    assert.equal((await calls(page, "fmod_apply_migration")).length, 0);
    assert.deepEqual(await notifications(page), ["The new and old projects have finished loading."]);
    await assertClean();
    await page.close();
  });

  it("offers no migration for an old project without a base version", async () => {
    const { page, assertClean } = await openMigration({
      queues: { fmod_analyze_project: loadSteps(rec.analyze.bareDonor) },
    });
    await load(page, { donor: P.bareDonor });
    assert.equal(await count(page, '[data-action="migrate"]'), 0);
    assert.equal(
      await text(page, '[data-testid="no-baseline"]'),
      "Could not tell what you changed in this project: its files do not carry the date of one single download. In advanced mode you choose what to bring.",
    );
    await page.click('[data-mode="advanced"][role="radio"]');
    assert.equal(await page.locator('[data-scope="changes"]').isDisabled(), true);
    assert.equal(await page.locator('[data-scope="aggressive"]').getAttribute("aria-checked"), "true");
    assert.match(await text(page, '[data-testid="scope-note"]'), /^The old project's base version could not be found/);
    assert.equal(await count(page, "[data-kinds]"), 0);
    await assertClean();
    await page.close();
  });

  // Guards work on the text of the paths; on Linux a different letter case is a different folder.
  const GUARDS = [
    {
      target: P.target,
      donor: `${P.target}/`,
      output: "/out",
      message: "The new project and the old project must be different folders.",
    },
    {
      target: P.target,
      donor: P.donor,
      output: `${P.target}//out`,
      message: "The output folder cannot be inside the new project or the old project.",
    },
    {
      target: P.target,
      donor: P.donor,
      output: `${P.donor}\\sub`,
      message: "The output folder cannot be inside the new project or the old project.",
    },
    { target: P.target, donor: P.donor, output: `${P.target}2`, message: null },
    { target: P.target, donor: P.target.toUpperCase(), output: "/out", message: null },
  ];
  it("holds Migrate back with the guard messages", async () => {
    for (const guard of GUARDS) {
      const { page, assertClean } = await openMigration({ queues: { fmod_analyze_project: loadSteps() } });
      await load(page, guard);
      await page.fill("#qv-output-path", guard.output);
      const notice = page.locator('[data-testid="mode-section"] .qv-notice--error');
      if (guard.message === null) {
        assert.equal(await notice.count(), 0, JSON.stringify(guard));
        assert.equal(await page.locator('[data-action="migrate"]').isDisabled(), false);
      } else {
        assert.equal(await notice.textContent(), guard.message);
        assert.equal(await page.locator('[data-action="migrate"]').isDisabled(), true);
        if (guard.message.startsWith("The output")) {
          await page.click('[data-apply-mode="direct"]');
          assert.equal(await notice.count(), 0, "direct mode does not test the output folder");
          assert.equal(await page.locator('[data-action="migrate"]').isDisabled(), false);
        }
      }
      await assertClean();
      await page.close();
    }
  });
});

describe("advanced mode", () => {
  it("analyses, goes stale on an untick, updates and applies the plan it was made for", async () => {
    const { excludedEvent } = rec.choices;
    const { page, assertClean } = await openMigration({
      storage: { "kwelb.tolvaric.mode": "advanced" },
      queues: {
        fmod_analyze_project: loadSteps(),
        fmod_compare_projects: [step(rec.compare), step(rec.compare)],
        fmod_create_plan: [step(rec.plans.changes), step(rec.plans.excluded)],
        fmod_apply_migration: [step(rec.apply.copy)],
      },
    });
    await load(page);
    await page.click('[data-action="analyze"]');
    await page.waitForSelector('[data-testid="plan-section"]');
    const [compare] = await calls(page, "fmod_compare_projects");
    const donorEvents = rec.analyze.donor.reply.inventory.events;
    const changed = Object.keys(donorEvents).filter((k) => donorEvents[k].changedSinceBaseline);
    assert.ok(changed.length > 0 && changed.length < Object.keys(donorEvents).length);
    assert.deepEqual(
      [...compare.donorEventPaths].sort(),
      changed.sort(),
      "the changes scope narrows the old project to its changed events",
    );
    assert.equal(compare.targetEventPaths, null, "all events of the new project go, so no list is sent");
    const summary = rec.plans.changes.reply.plan.summary;
    assert.match(
      await text(page, '[data-testid="plan-line"]'),
      new RegExp(
        `^${summary.eventXmlOperations + summary.createdEvents} events and \\d+ audio files go into the new project`,
      ),
    );

    await page.fill("#qv-output-path", P.output);
    const apply = page.locator('[data-action="apply"]');
    assert.equal(await apply.isDisabled(), false);
    await page.click('[data-testid="event-choices"] button[aria-expanded]');
    const total = await count(page, '[data-testid="event-choices"] [role="checkbox"]');
    const box = page.locator(`[data-testid="event-choices"] [role="checkbox"][aria-label="${excludedEvent}"]`);
    await box.click();
    assert.equal(await text(page, '[data-testid="choices-count"]'), `${total - 1} of ${total} events go`);
    assert.equal(await count(page, '[data-testid="stale"]'), 1);
    assert.equal(await apply.isDisabled(), true);
    await box.click();
    assert.equal(await count(page, '[data-testid="stale"]'), 0, "ticking back restores the plan's signature");
    await box.click();
    await page.click('[data-action="update-plan"]');
    await page.waitForSelector('[data-testid="plan-section"]');
    await page.waitForFunction(
      () => !document.querySelector('[data-testid="stale"]') && document.querySelector('[data-action="apply"]'),
    );
    const plans = await calls(page, "fmod_create_plan");
    assert.equal(plans.length, 2);
    assert.deepEqual(plans[1].eventSelection, {
      mode: "all",
      excludedEventPaths: [excludedEvent],
      leaveOut: [],
      replacePaths: [],
    });
    await page.click('[data-testid="event-choices"] button[aria-expanded]');
    assert.equal(
      await page
        .locator(`[data-testid="event-choices"] [role="checkbox"][aria-label="${excludedEvent}"]`)
        .getAttribute("aria-checked"),
      "false",
    );
    await page.click('[data-action="apply"]');
    await page.waitForSelector('[data-testid="result"]');
    const [applyCall] = await calls(page, "fmod_apply_migration");
    assert.deepEqual(Object.keys(applyCall.payload), [
      "applyMode",
      "targetProjectPath",
      "donorProjectPath",
      "eventSelection",
      "outputRootPath",
      "planId",
      "scope",
    ]);
    assert.deepEqual(applyCall.payload.eventSelection, plans[1].eventSelection);
    assert.equal(applyCall.payload.planId, rec.plans.excluded.reply.plan.id);
    assert.equal(await count(page, '[data-testid="all-came"]'), 0, "an unticked event means not everything came");
    assert.deepEqual((await notifications(page)).slice(1), [
      "Analysis is complete and the migration plan is ready for review.",
      "Analysis is complete and the migration plan is ready for review.",
      "Migration and validation are complete.",
    ]);
    await assertClean();
    await page.close();
  });

  it("brings the user's version: the payload names the object and the item stays listed", async () => {
    const { replacePath } = rec.choices;
    const { page, assertClean } = await openMigration({
      storage: { "kwelb.tolvaric.mode": "advanced" },
      queues: {
        fmod_analyze_project: loadSteps(),
        fmod_compare_projects: [step(rec.compare), step(rec.compare)],
        fmod_create_plan: [step(rec.plans.changes), step(rec.plans.replace)],
        fmod_apply_migration: [step(rec.apply.copy)],
      },
    });
    await load(page);
    await page.click('[data-action="analyze"]');
    await page.waitForSelector('[data-testid="plan-section"]');
    const row = page.locator(`[data-testid="left-behind"] li[data-path="${replacePath}"]`);
    await row.locator('[role="checkbox"]').click();
    assert.equal(await count(page, '[data-testid="stale"]'), 1);
    assert.equal(
      await row.locator(".qv-fmod-list__sub").textContent(),
      "Your version takes the place of the new project's, and Gaijin's events that use this object start using yours.",
    );
    await page.click('[data-action="update-plan"]');
    await page.waitForFunction(
      () => document.querySelector('[data-testid="plan-section"]') && !document.querySelector('[data-testid="stale"]'),
    );
    assert.equal(
      rec.plans.replace.reply.plan.leftBehind.some((i) => i.relativePath === replacePath),
      false,
    );
    assert.equal(await row.locator('[role="checkbox"]').getAttribute("aria-checked"), "true");
    await page.fill("#qv-output-path", P.output);
    await page.click('[data-action="apply"]');
    await page.waitForSelector('[data-testid="result"]');
    const [applyCall] = await calls(page, "fmod_apply_migration");
    assert.deepEqual(applyCall.payload.eventSelection.replacePaths, [replacePath]);
    await assertClean();
    await page.close();
  });

  it("shows the plan details with their tabs, and the engine's refusal of an apply", async () => {
    const { page, assertClean } = await openMigration({
      storage: { "kwelb.tolvaric.mode": "advanced" },
      language: "pt-BR",
      queues: {
        fmod_analyze_project: loadSteps(),
        fmod_compare_projects: [step(rec.compare)],
        fmod_create_plan: [step(rec.plans.changes)],
        fmod_apply_migration: [
          { reply: { success: false, error: "Projeto novo e projeto antigo precisam ser pastas diferentes." } },
        ],
      },
    });
    await load(page);
    await page.click('[data-action="analyze"]');
    await page.waitForSelector('[data-testid="plan-section"]');
    await page.click('[data-action="details"]');
    assert.deepEqual(await page.locator('[role="tab"]').evaluateAll((tabs) => tabs.map((t) => t.dataset.tab)), [
      "operations",
      "skipped",
      "safe",
      "risk",
    ]);
    assert.equal(await count(page, ".qv-mig-strip"), 3);
    const samples = rec.plans.changes.reply.plan.operationSamples;
    assert.equal(await count(page, '[data-panel="operations"] li'), Math.min(24, samples.length));
    await page.click('[data-tab="risk"]');
    assert.equal(
      await count(page, '[data-panel="risk"] li'),
      Math.min(24, rec.compare.reply.comparison.highRiskEvents.length),
    );
    await page.click('[data-apply-mode="direct"]');
    await page.click('[data-action="apply"]');
    await page.waitForSelector('[data-operation="apply"] .qv-notice--error');
    assert.equal(
      await text(page, '[data-operation="apply"] .qv-notice--error'),
      "O projeto novo e o projeto antigo precisam ser pastas diferentes.",
    );
    assert.equal(await count(page, '[data-testid="plan-section"]'), 1, "a failed apply keeps the plan");
    await assertClean();
    await page.close();
  });
});

describe("after a direct apply", () => {
  it("shows the plan as applied and reads the changed project again for the next plan", async () => {
    const { page, assertClean } = await openMigration({
      storage: { "kwelb.tolvaric.mode": "advanced" },
      queues: {
        fmod_analyze_project: [...loadSteps(), step(rec.analyze.target)],
        fmod_compare_projects: [step(rec.compare), step(rec.compare)],
        fmod_create_plan: [step(rec.plans.changes), step(rec.plans.changes)],
        fmod_apply_migration: [step(rec.apply.direct)],
      },
    });
    await load(page);
    await page.click('[data-action="analyze"]');
    await page.waitForSelector('[data-testid="plan-section"]');
    await page.click('[data-apply-mode="direct"]');
    await page.click('[data-action="apply"]');
    await page.waitForSelector('[data-testid="result"]');
    assert.equal(await page.locator('[data-action="apply"]').isDisabled(), true);
    assert.equal(
      await text(page, '[data-testid="plan-applied"] .qv-notice'),
      "This plan was applied directly to the new project, which has changed since it was read. Update the plan to migrate again.",
    );
    await page.click('[data-testid="plan-applied"] [data-action="update-plan"]');
    await page.waitForSelector('[data-operation="analyze"] .qv-mig-progress.is-done');
    assert.deepEqual(
      (await calls(page, "fmod_analyze_project")).map((c) => c.label),
      ["target", "donor", "target"],
    );
    // The comparison goes out against the inventory just read, which the bridge recognises.
    assert.equal((await calls(page, "fmod_compare_projects"))[1].targetEventPaths, null);
    assert.equal(await count(page, '[data-testid="plan-applied"]'), 0);
    assert.equal(await page.locator('[data-action="apply"]').isDisabled(), false);
    await assertClean();
    await page.close();
  });

  it("leaves a copy apply's plan as it was", async () => {
    const { page, assertClean } = await openMigration({
      storage: { "kwelb.tolvaric.mode": "advanced" },
      queues: {
        fmod_analyze_project: loadSteps(),
        fmod_compare_projects: [step(rec.compare), step(rec.compare)],
        fmod_create_plan: [step(rec.plans.changes), step(rec.plans.changes)],
        fmod_apply_migration: [step(rec.apply.copy)],
      },
    });
    await load(page);
    await page.click('[data-action="analyze"]');
    await page.waitForSelector('[data-testid="plan-section"]');
    await page.fill("#qv-output-path", P.output);
    await page.click('[data-action="apply"]');
    await page.waitForSelector('[data-testid="result"]');
    assert.equal(await count(page, '[data-testid="plan-applied"]'), 0);
    assert.equal(await page.locator('[data-action="apply"]').isDisabled(), false);
    await page.click('[data-action="analyze"]');
    await page.waitForSelector('[data-operation="analyze"] .qv-mig-progress.is-done');
    assert.equal((await calls(page, "fmod_analyze_project")).length, 2, "a copy leaves the new project as it was read");
    await assertClean();
    await page.close();
  });
});

describe("cancel", () => {
  it("ends each operation as cancelled without an error notice", async () => {
    const flows = [
      {
        name: "load",
        queues: { fmod_analyze_project: [step(rec.analyze.target, { hold: true, holdAfter: 3 })] },
        go: async (page) => {
          await page.fill("#qv-target-path", P.target);
          await page.fill("#qv-donor-path", P.donor);
          await page.click('[data-action="load"]');
        },
      },
      {
        name: "analyze",
        queues: {
          fmod_analyze_project: loadSteps(),
          fmod_create_plan: [step(rec.plans.changes, { hold: true, holdAfter: 1 })],
        },
        go: async (page) => {
          await load(page);
          await page.fill("#qv-output-path", P.output);
          await page.click('[data-action="migrate"]');
        },
      },
      {
        name: "apply",
        queues: {
          fmod_analyze_project: loadSteps(),
          fmod_create_plan: [step(rec.plans.changes)],
          fmod_apply_migration: [step(rec.apply.copy, { hold: true, holdAfter: 60 })],
        },
        go: async (page) => {
          await load(page);
          await page.fill("#qv-output-path", P.output);
          await page.click('[data-action="migrate"]');
        },
      },
      {
        name: "check",
        queues: {
          fmod_analyze_project: loadSteps(),
          fmod_create_plan: [step(rec.plans.changes)],
          fmod_apply_migration: [step(rec.apply.copy)],
          fmod_studio_check: [{ hold: true }],
        },
        go: async (page) => {
          await load(page);
          await page.fill("#qv-output-path", P.output);
          await page.click('[data-action="migrate"]');
          await page.waitForSelector('[data-action="studio-check"]');
          await page.click('[data-action="studio-check"]');
          await page.waitForSelector('[data-operation="check"] .qv-mig-note');
          assert.equal(
            await text(page, '[data-operation="check"] .qv-mig-note'),
            "FMOD Studio 2.02.22 is opening the whole copy. On a hard drive this takes about 15 to 20 minutes.",
          );
        },
      },
    ];
    for (const flow of flows) {
      const { page, assertClean } = await openMigration({ queues: flow.queues });
      await flow.go(page);
      await page.waitForFunction(() => window.__fakeHostControl.holding > 0);
      const section = page.locator(`[data-operation="${flow.name}"]`);
      await section.locator(".qv-mig-progress.is-running button").click();
      await section.locator(".qv-mig-progress.is-cancelled").waitFor();
      assert.equal(await section.locator(".qv-mig-progress__title").textContent(), "Cancelled", flow.name);
      assert.equal(await count(page, ".qv-notice--error"), 0, flow.name);
      assert.equal(await count(page, '[data-testid="result"] [data-testid="studio-outcome"]'), 0, flow.name);
      assert.equal(await page.evaluate(() => window.__fakeHostControl.cancels), 1, flow.name);
      await assertClean();
      await page.close();
    }
  });

  it("takes Cancel away from a direct apply once it writes files, not before", async () => {
    const records = rec.apply.direct.progress;
    const firstWrite = records.findIndex((r) => r.workflow === "apply" && r.stageKey === "apply-files");
    assert.ok(firstWrite > 0);
    for (const [holdAfter, cancellable] of [
      [firstWrite, true],
      [firstWrite + 1, false],
    ]) {
      const { page, assertClean } = await openMigration({
        queues: {
          fmod_analyze_project: loadSteps(),
          fmod_create_plan: [step(rec.plans.changes)],
          fmod_apply_migration: [step(rec.apply.direct, { hold: true, holdAfter })],
        },
      });
      await load(page);
      await page.click('[data-apply-mode="direct"]');
      await page.click('[data-action="migrate"]');
      await page.waitForFunction(() => window.__fakeHostControl.holding > 0);
      assert.equal(
        await count(page, '[data-operation="apply"] .qv-mig-progress__head button'),
        cancellable ? 1 : 0,
        `after ${holdAfter} records`,
      );
      await page.evaluate(() => window.__fakeHostControl.release());
      await page.waitForSelector('[data-testid="result"]');
      await assertClean();
      await page.close();
    }
  });
});

describe("engine messages in the user's language", () => {
  const CASES = [
    { language: "en", error: "Pasta do projeto FMOD nao encontrada.", shown: "FMOD project folder not found." },
    {
      language: "pt-BR",
      error: "Caminho fora do projeto bloqueado: ../x",
      shown: "Caminho fora do projeto bloqueado: ../x",
    },
    {
      language: "en",
      error: "Caminho fora do projeto bloqueado: ../x",
      shown: "Path outside the project blocked: ../x",
    },
    { language: "en", error: "something the page does not know", shown: "something the page does not know" },
  ];
  it("translates exact messages and patterns, and shows unknown ones as they came", async () => {
    for (const c of CASES) {
      const { page, assertClean } = await openMigration({
        language: c.language,
        queues: { fmod_analyze_project: [{ reply: { success: false, error: c.error } }] },
      });
      await load(page);
      assert.equal(await text(page, '[data-operation="load"] .qv-notice--error'), c.shown, JSON.stringify(c));
      await assertClean();
      await page.close();
    }
  });

  it("shows the step's fallback text for a call the host refuses", async () => {
    const { page, assertClean } = await openMigration({
      queues: { fmod_analyze_project: [{ refusal: "Command fmod_analyze_project not allowed" }] },
    });
    await load(page);
    assert.equal(
      await text(page, '[data-operation="load"] .qv-notice--error'),
      "Unexpected failure while analyzing FMOD projects.",
    );
    await assertClean();
    await page.close();
  });
});

describe("FMOD Studio block", () => {
  const CASES = [
    {
      name: "not installed",
      info: { found: false, version: "", wanted: "2.02.13" },
      check: null,
      outcome: "notInstalled",
      shown: "FMOD Studio 2.02.13 is not installed on this PC, so the copy cannot be checked in it from here.",
    },
    {
      name: "problems",
      info: FOUND,
      check: {
        version: "2.02.22",
        checked: 9,
        sounds: 14,
        seconds: 42,
        counts: { notFound: 3, noAudio: 0, missingAsset: 1 },
        errors: ["x"],
      },
      outcome: "problems",
      shown:
        "FMOD Studio 2.02.22 opened the copy, but 3 migrated events did not load, 0 sounds have no audio and 1 audio files are missing.",
    },
    {
      name: "incomplete",
      info: FOUND,
      check: {
        version: "2.02.22",
        checked: 9,
        sounds: 14,
        seconds: 42,
        counts: { notFound: 0, noAudio: 0, missingAsset: 0 },
        errors: ["first failure", "second"],
      },
      outcome: "incomplete",
      shown: "FMOD Studio 2.02.22 opened the copy, but part of the check failed (first failure).",
    },
    {
      name: "ok",
      info: FOUND,
      check: {
        version: "2.02.22",
        checked: 9,
        sounds: 14,
        seconds: 42,
        counts: { notFound: 0, noAudio: 0, missingAsset: 0 },
        errors: [],
      },
      outcome: "ok",
      shown:
        "FMOD Studio 2.02.22 opened the copy in 42s: the 9 migrated events loaded and their 14 sounds point to audio files that exist.",
    },
    {
      name: "no version wanted",
      info: { found: false, version: "", wanted: "" },
      check: null,
      outcome: null,
      shown: null,
    },
  ];
  it("shows at most one outcome for each state of the lookup and the check", async () => {
    for (const c of CASES) {
      const queues = {
        fmod_analyze_project: loadSteps(),
        fmod_create_plan: [step(rec.plans.changes)],
        fmod_apply_migration: [step(rec.apply.copy)],
      };
      if (c.check) queues.fmod_studio_check = [{ reply: { success: true, check: c.check } }];
      const { page, assertClean } = await openMigration({ queues, studioInfo: c.info });
      await load(page);
      await page.fill("#qv-output-path", P.output);
      await page.click('[data-action="migrate"]');
      await page.waitForSelector('[data-testid="result"]');
      await page.waitForFunction(() =>
        window.__fakeHostControl.calls.some((call) => call.command === "fmod_studio_info"),
      );
      if (c.check) {
        await page.click('[data-action="studio-check"]');
        await page.waitForSelector('[data-operation="check"] .qv-mig-progress.is-done');
      } else {
        await page.waitForTimeout(50);
        assert.equal(await count(page, '[data-action="studio-check"]'), 0, c.name);
      }
      const outcome = page.locator('[data-testid="studio-outcome"]');
      if (c.outcome === null) {
        assert.equal(await outcome.count(), 0, c.name);
      } else {
        assert.equal(await outcome.count(), 1, c.name);
        assert.equal(await outcome.getAttribute("data-outcome"), c.outcome);
        assert.equal(await outcome.textContent(), c.shown);
      }
      await assertClean();
      await page.close();
    }
  });
});

describe("views drawn once projects are loaded", () => {
  it("keeps the rest of the page drawn while their module is on its way, then shows them", async () => {
    let release;
    const held = new Promise((done) => {
      release = done;
    });
    let asked = 0;
    const hold = async (route) => {
      asked += 1;
      await held;
      // A request of a page already closed has nobody to answer.
      await route.continue().catch(() => undefined);
    };
    await browser.context.route("**/assets/views-*.js", hold);
    try {
      const { page, assertClean } = await openMigration({
        queues: { fmod_analyze_project: loadSteps() },
        storage: { "kwelb.tolvaric.mode": "advanced" },
      });
      await load(page);
      assert.ok(asked >= 1, "the views module was asked for");
      // Nothing of what depends on the views shows before they are in: no section without its lists.
      assert.equal(await count(page, '[data-testid="mode-section"]'), 0);
      assert.equal(await count(page, '[data-testid="scope-section"]'), 0);
      assert.equal(await page.locator('[data-testid="projects"]').isVisible(), true);
      assert.equal(await page.locator("main.qv-mig").isVisible(), true);
      release();
      await page.waitForSelector('[data-testid="scope-section"]');
      assert.equal(await count(page, '[data-testid="mode-section"]'), 1);
      assert.equal(await page.locator('[data-testid="projects"]').isVisible(), true);
      await assertClean();
      await page.close();
    } finally {
      release();
      await browser.context.unroute("**/assets/views-*.js", hold);
    }
  });

  it("asks again for a module that failed to arrive, without asking in a loop", async () => {
    for (const failures of [1, Infinity]) {
      let asked = 0;
      const failing = async (route) => {
        asked += 1;
        if (asked <= failures) await route.abort("failed");
        else await route.continue().catch(() => undefined);
      };
      await browser.context.route("**/assets/views-*.js", failing);
      try {
        const { page, assertClean } = await openMigration({
          queues: { fmod_analyze_project: loadSteps() },
          storage: { "kwelb.tolvaric.mode": "advanced" },
        });
        await load(page);
        if (failures === 1) {
          await page.waitForSelector('[data-testid="scope-section"]');
          assert.equal(await count(page, '[data-testid="mode-section"]'), 1);
          // The failed request and the one that brought the module.
          assert.equal(asked, 2);
        } else {
          const before = asked;
          await page.waitForTimeout(2500);
          // Asked again about once a second, not as fast as the failures come back.
          assert.ok(asked - before <= 4, `asked ${asked - before} times in 2.5 s`);
          assert.equal(await count(page, '[data-testid="scope-section"]'), 0);
          assert.equal(await page.locator('[data-testid="projects"]').isVisible(), true);
        }
        // The failure is reported on the console; nothing else may be.
        await assertClean({ allowConsoleErrors: true });
        await page.close();
      } finally {
        await browser.context.unroute("**/assets/views-*.js", failing);
      }
    }
  });
});
