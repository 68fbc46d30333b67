// The program with the built front end embedded: the page boots under the security policy, shows
// its first view through the bridge and the window appears with it.
//   PROGRAM=build/tolvaric node --test real-page.test.mjs
import assert from 'node:assert/strict';
import {mkdirSync, writeFileSync} from 'node:fs';
import {join} from 'node:path';
import {after, before, test} from 'node:test';

import {Driver, freshDataHome, mainWindow, removeDataHome, sleep, waitFor, withSession} from './driver.mjs';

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
