// The migration's main road in the real window: the program with the built front end, a generated
// pair typed into the path fields, a copy migration, its result, and the FMOD Studio check run
// against the stand-in tool. Everything the program touches lives in one temporary folder.
//   PROGRAM=build/tolvaric FIXTUREGEN=build/tools/tolvaric-fixturegen \
//   STUDIO_STAND_IN=tools/fmodstudiocl/fmodstudiocl.js node --test migration-road.test.mjs
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import {
  chmodSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, symlinkSync,
  writeFileSync,
} from 'node:fs';
import {tmpdir} from 'node:os';
import {join, resolve} from 'node:path';
import {after, before, test} from 'node:test';

import {Driver, mainWindow, waitFor, withSession} from './driver.mjs';

const program = process.env.PROGRAM;
const fixturegen = process.env.FIXTUREGEN;
const standIn = process.env.STUDIO_STAND_IN;
const artefacts = process.env.ARTEFACTS;
assert.ok(program && fixturegen && standIn, 'PROGRAM, FIXTUREGEN and STUDIO_STAND_IN must be set');

// The version the generated new project's Readme asks for; the stand-in is installed under it.
const STUDIO_VERSION = '2.02.22';
const COPY_MANIFEST = 'kwelb-fmod-migration-manifest.json';
// A slow two-core machine loads, migrates and checks far within these.
const SLOW = {timeout: 120000, interval: 200};

let root;
let driver;
let paths;

function folder(...parts) {
  const path = join(root, ...parts);
  mkdirSync(path, {recursive: true});
  return path;
}

before(async () => {
  // A picture of an earlier failure must not pass for one of this run.
  if (artefacts) rmSync(join(artefacts, 'migration-road'), {recursive: true, force: true});
  root = mkdtempSync(join(tmpdir(), 'tolvaric-migration-road-'));
  // A pair whose old project carries user edits made after its base date, so that "changes" has
  // something to bring.
  const generated = spawnSync(fixturegen, ['scenario', join(root, 'pair'), '--seed', '7'],
                              {encoding: 'utf8'});
  assert.equal(generated.status, 0, generated.stderr);
  const pair = JSON.parse(generated.stdout);
  assert.ok(pair.userChanges.eventPaths.length > 0, 'the generated pair has no user edits');

  // The stand-in FMOD Studio, installed where the lookup searches when ProgramFiles names root/pf.
  const studio = folder('pf', 'FMOD SoundSystem', `FMOD Studio ${STUDIO_VERSION}`);
  symlinkSync(resolve(standIn), join(studio, 'fmodstudiocl.exe'));

  // No file manager answers on the test's private session bus, so revealing a file falls back to
  // opening its folder with xdg-open: this one writes down what it was asked to open.
  const bin = folder('bin');
  writeFileSync(join(bin, 'xdg-open'), '#!/bin/sh\nprintf "%s\\n" "$@" >> "$(dirname "$0")/opened"\n');
  chmodSync(join(bin, 'xdg-open'), 0o755);

  paths = {
    target: join(root, 'pair', 'target'),
    donor: join(root, 'pair', 'donor'),
    output: folder('output'),
    opened: join(bin, 'opened'),
    tmp: folder('tmp'),
  };
  // The user's own configuration is never read or written: every folder the program or WebKit
  // would use points inside root.
  driver = await Driver.start(folder('data'), {
    HOME: folder('home'),
    XDG_CONFIG_HOME: folder('config'),
    XDG_CACHE_HOME: folder('cache'),
    XDG_STATE_HOME: folder('state'),
    TMPDIR: paths.tmp,
    ProgramFiles: join(root, 'pf'),
    'ProgramFiles(x86)': '',
    PATH: `${bin}:${process.env.PATH}`,
  });
});

after(async () => {
  await driver?.stop();
  if (root) rmSync(root, {recursive: true, force: true, maxRetries: 20, retryDelay: 100});
});

async function snap(session, name) {
  if (!artefacts) return;
  const dir = join(artefacts, 'migration-road');
  mkdirSync(dir, {recursive: true});
  writeFileSync(join(dir, `${name}.png`), await session.screenshot());
}

const present = (session, selector) =>
  session.execute('return document.querySelector(arguments[0]) !== null;', [selector]);
const enabled = (session, selector) => session.execute(
    'const e = document.querySelector(arguments[0]); return e !== null && !e.disabled;', [selector]);
const valueOf = (session, selector) =>
  session.execute('return document.querySelector(arguments[0]).value;', [selector]);

// Click into the field and type the path, as a user does; the field then holds exactly the path.
async function typePath(session, field, path) {
  const selector = `#qv-${field}-path`;
  await session.click(selector);
  await session.type(selector, path);
  await waitFor(`the ${field} field to hold the typed path`,
                async () => (await valueOf(session, selector)) === path);
}

// A failed step leaves a picture and the page's text behind, so that CI shows where the road broke.
async function road(session, steps) {
  try {
    await steps();
  } catch (error) {
    const shown = await session.execute('return document.body.innerText;').catch(() => '(no page)');
    await snap(session, 'failed').catch(() => {});
    error.message += `\n--- the page showed:\n${shown}`;
    throw error;
  }
}

test('a copy migration of a generated pair, its result and the FMOD Studio check', async () => {
  await withSession(driver, program, (session) => road(session, async () => {
    await waitFor('the first view', () => mainWindow()?.visible, {timeout: 60000});
    // The road is asserted in English, whatever language the machine would give.
    await session.execute('localStorage.setItem("roduze-app-language", "en");');
    await session.driver.request('POST', session.path('/refresh'), {});
    // While the page reloads a script call can fail; that counts as not there yet.
    await waitFor('the migration page in English', () =>
        session.text('[data-action="load"]').then((text) => text === 'Load projects', () => false),
                  {timeout: 60000});
    assert.equal(await enabled(session, '[data-action="load"]'), false);
    // A first start greets the user over the page; the picture is of the page once it has gone.
    await waitFor('the first-start greeting to end', () =>
        present(session, '[data-testid="intro"]').then((shown) => !shown, () => false),
                  {timeout: 30000});
    await snap(session, '1-empty');

    await typePath(session, 'target', paths.target);
    await typePath(session, 'donor', paths.donor);
    await snap(session, '2-paths-typed');
    await session.click('[data-action="load"]');
    await waitFor('both projects loaded', () =>
        present(session, '[data-operation="load"] .qv-mig-progress:not(.is-running)'), SLOW);
    assert.match(await session.text('[data-operation="load"] .qv-mig-progress__title'), /^Done in /);
    // Both lines name the Readme's version; the old project has a base date to compare against.
    assert.equal(await session.text('[data-field="target"] .qv-mig-field__meta strong'),
                 `FMOD ${STUDIO_VERSION}`);
    assert.match(await session.text('[data-field="donor"] .qv-mig-field__meta'), /base [A-Z][a-z]{2} \d/);
    assert.equal(await session.execute(
        'return document.querySelector(\'[data-mode="simple"][role="radio"]\').getAttribute("aria-checked");'),
                 'true');
    assert.equal(await session.execute(
        'return document.querySelector(\'[data-apply-mode="copy"]\').getAttribute("aria-checked");'),
                 'true');
    assert.equal(await enabled(session, '[data-action="migrate"]'), false);
    await snap(session, '3-loaded');

    await typePath(session, 'output', paths.output);
    await waitFor('Migrate to be offered', () => enabled(session, '[data-action="migrate"]'));
    await session.click('[data-action="migrate"]');
    await waitFor('the result', () => present(session, '[data-testid="result"]'), SLOW);
    // It arrives below the fold of the default window and is brought into view, verdict included.
    await waitFor('the result to be in view', () => session.execute(
        `const r = document.querySelector('[data-testid="all-good"]').getBoundingClientRect();
         return r.top >= 0 && r.bottom <= window.innerHeight;`), {timeout: 5000});
    await snap(session, '4-result');

    assert.equal(await present(session, '[data-testid="result"].is-warning'), false);
    assert.match(await session.text('[data-testid="result"] .qv-mig-plan-line'),
                 /^\d+ events and \d+ audio files of yours came along \(.+\)\.$/);
    const allGood = await session.text('[data-testid="all-good"]');
    const [, migrated] = /^All good: the (\d+) migrated events came out as planned\.$/.exec(allGood) ?? [];
    assert.ok(Number(migrated) > 0, allGood);
    assert.equal(await session.text('[data-action="open-output"]'), 'Open output');

    // The copy lies in the output folder, a whole project with the manifest of this apply.
    const copy = await session.text('[data-testid="result-paths"] span');
    assert.ok(copy.startsWith(`${paths.output}/`), copy);
    assert.equal(readdirSync(paths.output).length, 1);
    assert.ok(readdirSync(copy).some((name) => name.endsWith('.fspro')), 'the copy has no project file');
    const manifest = JSON.parse(readFileSync(join(copy, COPY_MANIFEST), 'utf8'));
    assert.deepEqual(
        [manifest.applyMode, manifest.appliedProjectPath, manifest.targetProjectPath,
         manifest.donorProjectPath, manifest.validation.transplantedEventCount],
        ['copy', copy, paths.target, paths.donor, Number(migrated)]);
    // The check opens every event file the apply wrote, as its manifest lists them.
    const checkedEvents = manifest.copiedFiles.filter(
        (file) => /^Metadata\/Event\/\{[^}]+\}\.xml$/i.test(file.destinationRelativePath)).length;
    assert.ok(checkedEvents >= Number(migrated), `${checkedEvents} event files in the manifest`);
    // The sources stay as they were: the copy mode never writes into them.
    assert.equal(existsSync(join(paths.target, COPY_MANIFEST)), false);

    // "Open manifest" reveals the manifest the result names: with no file manager, its folder.
    await session.click('[data-action="open-manifest"]');
    // The stand-in's file exists as soon as its shell opens it, a moment before the line is in.
    await waitFor('the manifest folder to be opened',
                  () => existsSync(paths.opened) && readFileSync(paths.opened, 'utf8').endsWith('\n'), SLOW);
    assert.equal(readFileSync(paths.opened, 'utf8'), `${copy}\n`);

    // The lookup finds the stand-in for the copy's Readme version, so the check is offered.
    await waitFor('the FMOD Studio check to be offered',
                  () => enabled(session, '[data-action="studio-check"]'), SLOW);
    await session.click('[data-action="studio-check"]');
    await waitFor('the FMOD Studio outcome', () =>
        present(session, '[data-testid="result"] [data-testid="studio-outcome"]'), SLOW);
    assert.equal(await session.execute(
        'return document.querySelector(\'[data-testid="studio-outcome"]\').dataset.outcome;'), 'ok');
    const outcome = await session.text('[data-testid="studio-outcome"]');
    const ok = new RegExp(`^FMOD Studio ${STUDIO_VERSION.replaceAll('.', '\\.')} opened the copy in ` +
                          `\\S+: the ${checkedEvents} migrated events loaded and their \\d+ sounds point ` +
                          'to audio files that exist\\.$');
    assert.match(outcome, ok);
    // The check's script folder goes once the check has ended.
    assert.deepEqual(readdirSync(paths.tmp).filter((name) => name.startsWith('kwelb-fmod-check-')), []);
    await session.execute(
        'document.querySelector(\'[data-testid="studio-outcome"]\').scrollIntoView({block: "center"});');
    await snap(session, '5-studio-check-ok');
  }));
});
