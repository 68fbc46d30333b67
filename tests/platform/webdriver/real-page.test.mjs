// The program with the built front end embedded: the page boots under the security policy, shows
// its first view through the bridge and the window appears with it.
//   PROGRAM=build/tolvaric node --test real-page.test.mjs
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import {mkdirSync, writeFileSync} from 'node:fs';
import {join} from 'node:path';
import {after, before, test} from 'node:test';

import {Driver, freshDataHome, mainWindow, removeDataHome, sleep, stickerWindow, waitFor, withSession} from './driver.mjs';

const program = process.env.PROGRAM;
const artefacts = process.env.ARTEFACTS;
assert.ok(program, 'PROGRAM must name the program under test');

let dataHome;
let driver;

before(async () => {
  dataHome = freshDataHome();
  driver = await Driver.start(dataHome);
});

after(async () => {
  await driver?.stop();
  if (dataHome) removeDataHome(dataHome);
});

test('the front end boots in the window and shows its first view', async () => {
  await withSession(driver, program, async (session) => {
    const shown = await waitFor('the first view', () => mainWindow()?.visible && mainWindow(),
                                {timeout: 30000});
    assert.deepEqual([shown.width, shown.height], [1000, 680]);
    const page = await session.execute(
        `return {desktop: typeof window.__TOLVARIC_HOST__ === 'object',
                 fallback: !!document.querySelector('.kwelb-boot-fallback'),
                 drawn: document.getElementById('root').children.length > 0,
                 styleNonce: [...document.querySelectorAll('style[nonce]')]
                                 .every((s) => !s.nonce.includes('__TOLVARIC'))};`);
    assert.deepEqual(page, {desktop: true, fallback: false, drawn: true, styleNonce: true});
    if (artefacts) {
      mkdirSync(artefacts, {recursive: true});
      await sleep(500);
      writeFileSync(join(artefacts, 'front-end-window.png'), await session.screenshot());
    }
  });
});

// What the brand needs of the real window: on a first start the splash holds the corner sticker
// back and lets it out as it leaves; the main page's and the sticker page's display faces load from
// the embedded brand folder under the served policy (a blocked face or style sheet would fail here).
test('the first-run splash holds the sticker, and both pages load their faces under the policy', async () => {
  const stickerShown = () => stickerWindow()?.visible === true;
  await withSession(driver, program, async (session) => {
    const main = await waitFor('the first view', () => mainWindow()?.visible && mainWindow(), {timeout: 30000});
    // The brand's 32 by 32 picture is the window's icon.
    const icon = spawnSync('xprop', ['-id', main.id, '_NET_WM_ICON'], {encoding: 'utf8'}).stdout;
    assert.match(icon, /32(,| x) 32/, icon.slice(0, 200));
    // The splash lets the sticker out once it starts to leave ("is-leaving"), before it is gone.
    const splashHolds = () =>
      session.execute(`return !!document.querySelector('.qv-intro:not(.is-leaving)');`);
    if (await session.execute(`return !!document.querySelector('.qv-intro');`)) {
      // The page holds the sticker for as long as the splash shows and has not started to leave.
      // On a slow machine the splash may start to leave between two looks: the sticker seen is
      // only judged when the splash still held it after it was seen (a splash never comes back).
      if (await splashHolds()) {
        const shown = stickerShown();
        if (await splashHolds()) assert.equal(shown, false, 'the sticker showed under the splash');
      }
      await waitFor('the splash to leave', () => session.execute(`return !document.querySelector('.qv-intro');`),
                    {timeout: 15000});
    }
    await waitFor('the sticker after the splash', stickerShown, {timeout: 15000});

    const faces = `const done = arguments[0];
      Promise.all([document.fonts.load('900 46px "Amarillo USAF"', 'TOLVARIC'),
                   document.fonts.load('400 20px "KWELB Ops"', 'ENGINE')])
        .then(() => done([...document.fonts].filter((f) => f.status === 'loaded')
                             .map((f) => f.family.replaceAll('"', '')).sort()),
              (error) => done(String(error)));`;
    assert.deepEqual(await session.executeAsync(faces), ['Amarillo USAF', 'KWELB Ops']);

    // The sticker page in the automated view: same scheme, same policy, its own style nonce.
    await driver.request('POST', session.path('/url'), {url: 'app://localhost/brand-overlay.html'});
    const sticker = await session.execute(
        `const logo = document.querySelector('.logo');
         return {scripts: document.scripts.length,
                 styled: !!logo && getComputedStyle(logo).position === 'absolute',
                 gears: [...document.images].every((image) => image.complete && image.naturalWidth > 0)};`);
    assert.deepEqual(sticker, {scripts: 0, styled: true, gears: true});
    assert.deepEqual(await session.executeAsync(faces), ['Amarillo USAF', 'KWELB Ops']);
  });
});
