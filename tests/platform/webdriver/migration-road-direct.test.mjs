// The road after a direct apply in the real window, at the default interface scale: the changed new
// project is read again before the next plan, whichever the user tries first (analyse again or
// apply again), and the result is brought into view at the default window size.
//   PROGRAM=build/tolvaric FIXTUREGEN=build/tools/tolvaric-fixturegen node --test migration-road-direct.test.mjs
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import {mkdirSync, mkdtempSync, readdirSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {after, before, test} from 'node:test';

import {Driver, mainWindow, waitFor, withSession} from './driver.mjs';

const program = process.env.PROGRAM;
const fixturegen = process.env.FIXTUREGEN;
const artefacts = process.env.ARTEFACTS;
assert.ok(program && fixturegen, 'PROGRAM and FIXTUREGEN must be set');

const SLOW = {timeout: 120000, interval: 200};
const DIRECT_MANIFEST = /^kwelb-fmod-migration-manifest-.+\.json$/;

let root;
let driver;

function folder(...parts) {
  const path = join(root, ...parts);
  mkdirSync(path, {recursive: true});
  return path;
}

// A fresh pair for each test: a direct apply changes its new project.
function generatedPair(name) {
  const generated = spawnSync(fixturegen, ['scenario', join(root, name), '--seed', '7'], {encoding: 'utf8'});
  assert.equal(generated.status, 0, generated.stderr);
  return {target: join(root, name, 'target'), donor: join(root, name, 'donor')};
}

before(async () => {
  if (artefacts) rmSync(join(artefacts, 'migration-road-direct'), {recursive: true, force: true});
  root = mkdtempSync(join(tmpdir(), 'tolvaric-migration-road-direct-'));
  driver = await Driver.start(folder('data'), {
    HOME: folder('home'),
    XDG_CONFIG_HOME: folder('config'),
    XDG_CACHE_HOME: folder('cache'),
    XDG_STATE_HOME: folder('state'),
    TMPDIR: folder('tmp'),
  });
});

after(async () => {
  await driver?.stop();
  if (root) rmSync(root, {recursive: true, force: true, maxRetries: 20, retryDelay: 100});
});

async function snap(session, name) {
  if (!artefacts) return;
  const dir = join(artefacts, 'migration-road-direct');
  mkdirSync(dir, {recursive: true});
  writeFileSync(join(dir, `${name}.png`), await session.screenshot());
}

const present = (session, selector) =>
  session.execute('return document.querySelector(arguments[0]) !== null;', [selector]);
const enabled = (session, selector) => session.execute(
    'const e = document.querySelector(arguments[0]); return e !== null && !e.disabled;', [selector]);
const pageText = (session) => session.execute('return document.body.innerText;');

// Whether the element lies wholly inside the window's view of the page.
const inView = (session, selector) => session.execute(
    `const e = document.querySelector(arguments[0]);
     if (!e) return false;
     const r = e.getBoundingClientRect();
     return r.height > 0 && r.top >= 0 && r.bottom <= window.innerHeight;`, [selector]);

async function typePath(session, field, path) {
  const selector = `#qv-${field}-path`;
  await session.click(selector);
  await session.type(selector, path);
  await waitFor(`the ${field} field to hold the typed path`, () => session.execute(
      'return document.querySelector(arguments[0]).value === arguments[1];', [selector, path]));
}

async function road(session, steps) {
  try {
    await steps();
  } catch (error) {
    const shown = await pageText(session).catch(() => '(no page)');
    await snap(session, 'failed').catch(() => {});
    error.message += `\n--- the page showed:\n${shown}`;
    throw error;
  }
}

// Remembers every part name a progress list shows from now on, however briefly.
const watchPartNames = (session) => session.execute(
    `window.__partNames = new Set();
     new MutationObserver(() => {
       for (const name of document.querySelectorAll('.qv-mig-progress__name')) window.__partNames.add(name.textContent);
     }).observe(document.body, {subtree: true, childList: true, characterData: true});`);
const seenPartNames = (session) => session.execute('return [...window.__partNames];');

// The page in English with both projects loaded, the advanced flow and a direct apply of the
// plan, which the engine answers with its result.
async function applyDirectly(session, pair) {
  await waitFor('the first view', () => mainWindow()?.visible, {timeout: 60000});
  await session.execute(`localStorage.setItem("roduze-app-language", "en");
                         localStorage.setItem("roduze-first-run-intro-seen", "2026-01-01T00:00:00.000Z");
                         localStorage.setItem("kwelb.tolvaric.mode", "advanced");`);
  await session.driver.request('POST', session.path('/refresh'), {});
  await waitFor('the migration page in English', () =>
      session.text('[data-action="load"]').then((text) => text === 'Load projects', () => false),
                {timeout: 60000});
  // The interface runs at its default scale.
  assert.equal(await session.execute('return localStorage.getItem("qv-hud-scale");'), '85');
  await typePath(session, 'target', pair.target);
  await typePath(session, 'donor', pair.donor);
  await session.click('[data-action="load"]');
  await waitFor('both projects loaded', () =>
      present(session, '[data-operation="load"] .qv-mig-progress.is-done'), SLOW);
  await waitFor('Analyze to be offered', () => enabled(session, '[data-action="analyze"]'), SLOW);
  await session.click('[data-action="analyze"]');
  await waitFor('the plan', () => present(session, '[data-operation="analyze"] .qv-mig-progress.is-done'), SLOW);
  await session.click('[data-apply-mode="direct"]');
  await waitFor('Apply directly to be offered', () => enabled(session, '[data-action="apply"]'));
  assert.equal(await session.text('[data-action="apply"]'), 'Apply directly');
  await session.click('[data-action="apply"]');
  await waitFor('the result', () => present(session, '[data-testid="result"]'), SLOW);
  assert.equal(await present(session, '[data-testid="result"].is-warning'), false);
  assert.ok(readdirSync(pair.target).some((name) => DIRECT_MANIFEST.test(name)),
            'the new project holds no manifest of the direct apply');
  // The result lands below the plan; it is brought into view at the default window size.
  const window = mainWindow();
  assert.deepEqual([window.width, window.height], [1000, 680]);
  await waitFor('the result to be in view', () => inView(session, '[data-testid="all-good"]'), {timeout: 5000});
  await snap(session, 'direct-result');
}

// What the page must show once the changed project is read again for the next plan.
async function plannedAgainstTheChangedProject(session) {
  await waitFor('the new plan', () =>
      present(session, '[data-operation="analyze"] .qv-mig-progress:not(.is-running)'), SLOW);
  const shown = await pageText(session);
  assert.equal(await present(session, '[data-operation="analyze"] .qv-mig-progress.is-done'), true, shown);
  assert.equal(await present(session, '.qv-notice--error'), false, shown);
  assert.ok((await seenPartNames(session)).includes('Analyzing new project'),
            'the analyze did not read the new project again');
  assert.equal(await present(session, '[data-testid="plan-applied"]'), false);
}

test('after a direct apply, analysing again reads the changed project and plans against it', async () => {
  const pair = generatedPair('analyse-again');
  await withSession(driver, program, (session) => road(session, async () => {
    await applyDirectly(session, pair);
    await watchPartNames(session);
    await session.click('[data-action="analyze"]');
    await plannedAgainstTheChangedProject(session);
    await snap(session, 'analysed-again');
  }));
});

test('after a direct apply, the plan shows as applied and applying again plans anew first', async () => {
  const pair = generatedPair('apply-again');
  await withSession(driver, program, (session) => road(session, async () => {
    await applyDirectly(session, pair);
    // The plan on screen is done: it cannot be applied a second time as it stands.
    assert.equal(await enabled(session, '[data-action="apply"]'), false);
    assert.equal(await session.text('[data-testid="plan-applied"] .qv-notice'),
                 'This plan was applied directly to the new project, which has changed since it was read. ' +
                 'Update the plan to migrate again.');
    assert.equal(await present(session, '[data-testid="result"]'), true);
    await snap(session, 'plan-applied');
    await watchPartNames(session);
    await session.click('[data-testid="plan-applied"] [data-action="update-plan"]');
    await plannedAgainstTheChangedProject(session);
    // The new plan can be applied again when it carries operations; otherwise it says so.
    const operations = await session.execute(
        'return document.querySelector(\'[data-testid="plan-line"]\').textContent;');
    if (await enabled(session, '[data-action="apply"]')) {
      await session.click('[data-action="apply"]');
      await waitFor('the second result', () => present(session, '[data-testid="result"]'), SLOW);
      assert.equal(await present(session, '.qv-notice--error'), false, await pageText(session));
    } else {
      assert.equal(operations, 'Nothing to migrate in this scope.');
    }
  }));
});
