// The real window under Xvfb + openbox, driven through WebKitWebDriver.
//   node --test window.test.mjs   (PROGRAM names the binary; ARTEFACTS a folder for screenshots)
import assert from 'node:assert/strict';
import {spawn, spawnSync} from 'node:child_process';
import {mkdirSync, rmSync, writeFileSync} from 'node:fs';
import {join} from 'node:path';
import {after, before, describe, test} from 'node:test';

import {
  activeWindow, Driver, freshDataHome, mainWindow, removeDataHome, sleep, stickerWindow,
  waitFor, withSession, xdotool,
} from './driver.mjs';

const program = process.env.PROGRAM;
const artefacts = process.env.ARTEFACTS;
assert.ok(program, 'PROGRAM must name the program under test');

const HOLD_KEY = 'tolvaric-test-hold-view';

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

const pageReady = (session) => waitFor('the test page', () => session.executeAsync(
    'const done = arguments[0]; (window.__testReady || Promise.resolve(false)).then(done, () => done(false));'));

// Starts the program again on the same data folder; its exit status, or 'still running'.
async function secondStart() {
  const second = spawn(program, [], {env: {...process.env, XDG_DATA_HOME: dataHome}, stdio: 'ignore'});
  const status = await Promise.race([
    new Promise((resolve) => second.once('exit', (code) => resolve(code))),
    sleep(15000).then(() => 'still running'),
  ]);
  if (status === 'still running') second.kill('SIGKILL');
  return status;
}

const events = (session, name) => session.execute(
    'return window.__testEvents.filter((e) => e.name === arguments[0]).map((e) => e.payload);', [name]);

describe('the main window', {concurrency: false}, () => {
  test('shows its page, answers calls through the bridge and keeps inline scripts out', async () => {
    await withSession(driver, program, async (session) => {
      assert.equal(await pageReady(session), true);
      assert.deepEqual(await session.execute(
          `const host = window.__TOLVARIC_HOST__;
           const d = Object.getOwnPropertyDescriptor(window, '__TOLVARIC_HOST__');
           return {version: host.version, writable: d.writable, configurable: d.configurable,
                   frozen: Object.isFrozen(host), origin: location.origin};`),
          {version: 1, writable: false, configurable: false, frozen: true, origin: 'app://localhost'});

      // Program commands reach the command layer; its refusals come back as Errors.
      assert.deepEqual(await session.invoke('no_such_command', {}),
                       {refused: 'Command no_such_command not found', isError: true});
      // Host services outside the allow-list are refused by the host itself.
      for (const command of ['plugin:window|minimize', 'plugin:dialog|open', 'plugin:updater|check',
                             'plugin:opener|reveal_item_in_dir']) {
        assert.deepEqual(await session.invoke(command, {}),
                         {refused: `${command} not allowed`, isError: true});
      }
      assert.equal((await session.invoke('plugin:opener|open_url', {url: 'http://roduze.com/'})).refused,
                   'plugin:opener|open_url not allowed for this url');
      assert.equal((await session.invoke('plugin:opener|open_url',
                                         {url: 'https://user@roduze.com/'})).refused,
                   'plugin:opener|open_url not allowed for this url');
      assert.deepEqual(await session.invoke('plugin:notification|is_permission_granted'), {reply: true});
      assert.deepEqual(await session.invoke('plugin:notification|request_permission'),
                       {reply: 'granted'});

      // Subscriptions: a fresh id each time; unlisten answers null.
      const first = await session.invoke('plugin:event|listen', {event: 'updates:status'});
      const second = await session.invoke('plugin:event|listen', {event: 'updates:status'});
      assert.equal(typeof first.reply, 'number');
      assert.notEqual(first.reply, second.reply);
      assert.deepEqual(await session.invoke('plugin:event|unlisten',
                                            {event: 'updates:status', eventId: first.reply}),
                       {reply: null});

      // The style nonce of this load lets the page's own style element in.
      assert.equal(await session.execute(
          'return getComputedStyle(document.getElementById("nonce-probe")).width;'), '3px');

      // An injected inline script is blocked by the policy and reported.
      assert.deepEqual(await session.executeAsync(
          `const done = arguments[0];
           let violation = null;
           document.addEventListener('securitypolicyviolation', (e) => {
             violation = e.violatedDirective || e.effectiveDirective;
           });
           const script = document.createElement('script');
           script.textContent = 'window.__inlineRan = true;';
           document.head.appendChild(script);
           setTimeout(() => done({ran: window.__inlineRan === true,
                                  violation: /^script-src/.test(violation || '')}), 300);`),
          {ran: false, violation: true});

      // Leaving the program's origin is refused; the page stays where it is.
      await session.execute('location.href = "https://example.org/";');
      await sleep(300);
      assert.equal(await session.execute('return location.href;'), 'app://localhost/index.html');

      await session.execute('localStorage.setItem(arguments[0], "1"); localStorage.setItem("kept", "yes");',
                            [HOLD_KEY]);
    });
  });

  test('stays unmapped until the first view, keeps local storage across a restart', async () => {
    await withSession(driver, program, async (session) => {
      assert.equal(await pageReady(session), true);
      assert.equal(await session.execute('return localStorage.getItem("kept");'), 'yes');
      await sleep(500);
      const hidden = mainWindow();
      assert.ok(hidden, 'the main window exists');
      assert.equal(hidden.visible, false);
      assert.equal(await session.execute('return document.visibilityState;'), 'hidden');

      // A second start before the first view ends at once and changes nothing here.
      assert.equal(await secondStart(), 0);
      await sleep(500);
      assert.equal(mainWindow().visible, false);

      assert.deepEqual(await session.invoke('app_initial_view_ready', {holdBrandOverlay: false}),
                       {reply: true});
      const shown = await waitFor('the main window to map', () => mainWindow()?.visible && mainWindow());
      assert.equal(shown.width, 1000);
      assert.equal(shown.height, 680);
      await waitFor('the main window to take the focus', () => activeWindow() === shown.id);
      if (artefacts) {
        mkdirSync(artefacts, {recursive: true});
        writeFileSync(join(artefacts, 'main-window.png'), await session.screenshot());
      }
    });
  });

  test('window commands move the real window and the sticker follows the main window', async () => {
    await withSession(driver, program, async (session) => {
      assert.equal(await pageReady(session), true);
      // This data folder holds the page back: the test decides when the first view comes.
      assert.deepEqual(await session.invoke('app_initial_view_ready', {}), {reply: true});
      const main = await waitFor('the main window', () => mainWindow()?.visible && mainWindow());
      const sticker = await waitFor('the sticker', () => stickerWindow()?.visible && stickerWindow());
      assert.deepEqual([sticker.x, sticker.y], [main.x - 64, main.y - 56]);
      // The sticker page may have loaded before the page listened: the query tells.
      assert.deepEqual(await session.invoke('get_brand_overlay_active'), {reply: true});
      // The sticker page plays its entrance once revealed.
      if (artefacts) {
        await sleep(600);
        writeFileSync(join(artefacts, 'main-with-sticker.png'), await session.screenshot());
        // The whole screen: the sticker over the corner, transparent where the compositor runs.
        if (process.env.SCREEN_GRAB) {
          const grab = spawnSync(process.env.SCREEN_GRAB, [join(artefacts, 'screen-with-sticker.png')],
                                 {timeout: 10000});
          assert.equal(grab.status, 0);
        }
      }

      // Moving the main window keeps the sticker on its corner.
      xdotool('windowmove', main.id, '300', '240');
      await waitFor('the sticker to follow', () => {
        const [m, s] = [mainWindow(), stickerWindow()];
        return m.x === 300 && m.y === 240 && s.x === m.x - 64 && s.y === m.y - 56;
      });

      // Maximised: the sticker hides and the page hears false; restored: back, true.
      assert.deepEqual(await session.invoke('window_toggle_maximize'), {reply: true});
      await waitFor('the maximised window', () => mainWindow().width === 1600);
      await waitFor('the sticker to hide', () => !stickerWindow().visible);
      await waitFor('"app:brand-overlay-change" false',
                    async () => (await events(session, 'app:brand-overlay-change')).at(-1) === false);
      assert.deepEqual(await session.invoke('get_brand_overlay_active'), {reply: false});
      assert.deepEqual(await session.invoke('plugin:window|internal_toggle_maximize'), {reply: null});
      await waitFor('the restored window', () => mainWindow().width === 1000);
      await waitFor('the sticker to return', () => stickerWindow().visible);
      await waitFor('"app:brand-overlay-change" true again',
                    async () => (await events(session, 'app:brand-overlay-change')).at(-1) === true);

      // A double click on the page's drag region maximises and restores.
      const strip = mainWindow();
      xdotool('mousemove', String(strip.x + 500), String(strip.y + 16));
      xdotool('click', '--repeat', '2', '--delay', '80', '1');
      await waitFor('the drag region to maximise', () => mainWindow().width === 1600);
      // Clicks closer together than the double-click time count on (3, 4), so the second
      // double click waits that time out first.
      await sleep(800);
      const top = mainWindow();
      xdotool('mousemove', String(top.x + 500), String(top.y + 16));
      xdotool('click', '--repeat', '2', '--delay', '80', '1');
      await waitFor('the drag region to restore', () => mainWindow().width === 1000);
      await waitFor('the sticker after the drag region', () => stickerWindow().visible);

      // Pressing on the drag region and moving drags the window; the sticker goes along. The
      // press waits out the double-click time, or it would count as a third click.
      await sleep(800);
      const before = mainWindow();
      xdotool('mousemove', String(before.x + 500), String(before.y + 16));
      xdotool('mousedown', '1');
      await sleep(150);
      for (const step of [10, 40, 80, 100]) {
        xdotool('mousemove', String(before.x + 500 + step), String(before.y + 16 + step));
        await sleep(80);
      }
      xdotool('mouseup', '1');
      await waitFor('the window to be dragged', () => {
        const m = mainWindow();
        return m.x !== before.x && m.y !== before.y;
      });
      await waitFor('the sticker to follow the drag', () => {
        const [m, s] = [mainWindow(), stickerWindow()];
        return s.visible && s.x === m.x - 64 && s.y === m.y - 56;
      });

      // Minimised: the sticker hides with it (the window manager does not hide a popup).
      assert.deepEqual(await session.invoke('window_minimize'), {reply: true});
      await waitFor('the minimised window', () => !mainWindow().visible);
      await waitFor('the sticker to hide', () => !stickerWindow().visible);

      // A second start ends at once and brings the first window back.
      assert.equal(await secondStart(), 0);
      const raised = await waitFor('the window to come back', () => mainWindow()?.visible && mainWindow());
      await waitFor('the raised window to take the focus', () => activeWindow() === raised.id);
      await waitFor('the sticker to come back', () => stickerWindow().visible);

      // Zoom 85 is a zoom level of 0.85: the page lays out 1000 / 0.85 CSS pixels.
      assert.deepEqual(await session.invoke('app_set_zoom_factor', {factor: 85}), {reply: true});
      await waitFor('the zoom', async () =>
          Math.abs(await session.execute('return window.innerWidth;') - 1000 / 0.85) < 2);
      assert.deepEqual(await session.invoke('app_set_zoom_factor', {factor: 100}), {reply: true});
    });
  });

  test('closing during an analysis is vetoed until the page confirms with window_close', async (t) => {
    const fixturegen = process.env.FIXTUREGEN;
    if (!fixturegen) return t.skip('FIXTUREGEN names no fixture generator');
    const project = join(dataHome, 'project');
    const made = spawnSync(fixturegen, ['scale', project, '--scale', '1'], {stdio: 'ignore'});
    assert.equal(made.status, 0);
    try {
      await withSession(driver, program, async (session) => {
        assert.equal(await pageReady(session), true);
        assert.deepEqual(await session.invoke('app_initial_view_ready', {}), {reply: true});
        const main = await waitFor('the main window', () => mainWindow()?.visible && mainWindow());
        await session.execute(
            `window.__analysis = window.__TOLVARIC_HOST__.invoke('fmod_analyze_project',
                 {label: 'target', projectPath: arguments[0]});`, [project]);
        await waitFor('the analysis to run',
                      async () => (await session.invoke('fmod_busy')).reply === true,
                      {interval: 20});
        // The window manager's close key: an ordinary close request.
        xdotool('windowactivate', '--sync', main.id);
        xdotool('key', '--clearmodifiers', 'alt+F4');
        await waitFor('"app:close-requested"',
                      async () => (await events(session, 'app:close-requested')).length === 1);
        assert.deepEqual(await events(session, 'app:close-requested'), [null]);
        assert.equal(mainWindow()?.visible, true);
        // The window may close before the answer reaches the page: the call is not awaited, and
        // the script's own result can be lost with the window (the driver then reports that it
        // could not read it). Whether the window closes is what is checked next.
        await session.execute('window.__TOLVARIC_HOST__.invoke("window_close", {});')
            .catch(() => undefined);
        await waitFor('the program to close its window', () => !mainWindow(), {timeout: 20000});
      });
    } finally {
      rmSync(project, {recursive: true, force: true});
    }
  });

  test('closing with nothing running closes at once, without asking the page', async () => {
    await withSession(driver, program, async (session) => {
      assert.equal(await pageReady(session), true);
      assert.deepEqual(await session.invoke('app_initial_view_ready', {}), {reply: true});
      const main = await waitFor('the main window', () => mainWindow()?.visible && mainWindow());
      xdotool('windowactivate', '--sync', main.id);
      xdotool('key', '--clearmodifiers', 'alt+F4');
      await waitFor('the window to close', () => !mainWindow(), {timeout: 20000});
    });
  });

  test('folder pickers open the native dialog over the window, with the title and the choice', async () => {
    const chosen = join(dataHome, 'chosen folder');
    mkdirSync(chosen, {recursive: true});
    await withSession(driver, program, async (session) => {
      assert.equal(await pageReady(session), true);
      assert.deepEqual(await session.invoke('app_initial_view_ready', {}), {reply: true});
      await waitFor('the main window', () => mainWindow()?.visible);
      const pick = (command, args) => session.execute(
          `window.__picked = undefined;
           window.__TOLVARIC_HOST__.invoke(arguments[0], arguments[1]).then(
               (reply) => { window.__picked = {reply}; },
               (error) => { window.__picked = {refused: error.message}; });`, [command, args]);
      const picked = () => waitFor('the picker to answer',
                                   () => session.execute('return window.__picked;'), {timeout: 15000});
      const dialog = (title) => waitFor(`the dialog "${title}"`, () => {
        const found = xdotool('search', '--onlyvisible', '--name', `^${title}$`).stdout.trim();
        return found.split('\n')[0];
      });

      // Cancelled: null. The requested title is trimmed.
      await pick('fmod_select_project_folder', {title: '  Choose the new project  '});
      const cancelled = await dialog('Choose the new project');
      xdotool('windowactivate', '--sync', cancelled);
      xdotool('key', '--clearmodifiers', 'Escape');
      assert.deepEqual(await picked(), {reply: null});

      // Chosen: the folder's path. No title: the command's own.
      await pick('fmod_select_output_folder', {title: null});
      const output = await dialog('Select the output folder');
      xdotool('windowactivate', '--sync', output);
      // A "/" opens the dialog's location entry; the rest goes into it once it is there.
      xdotool('type', '/');
      await sleep(500);
      xdotool('type', '--delay', '20', chosen.slice(1));
      await sleep(500);
      xdotool('key', '--clearmodifiers', 'Return');
      await sleep(500);
      if (process.env.SCREEN_GRAB && artefacts) {
        spawnSync(process.env.SCREEN_GRAB, [join(artefacts, 'folder-picker.png')], {timeout: 10000});
      }
      if (!(await session.execute('return window.__picked;'))) {
        xdotool('key', '--clearmodifiers', 'Return');
      }
      assert.deepEqual(await picked(), {reply: chosen});
    });
  });

  test('the message dialog answers the pressed label, and a closed dialog counts as cancel', async () => {
    await withSession(driver, program, async (session) => {
      assert.equal(await pageReady(session), true);
      assert.deepEqual(await session.invoke('app_initial_view_ready', {}), {reply: true});
      await waitFor('the main window', () => mainWindow()?.visible);
      const ask = (buttons) => session.execute(
          `window.__answer = undefined;
           window.__TOLVARIC_HOST__.invoke('plugin:dialog|message',
               {message: 'Work is running. Close anyway?', title: 'Tolvaric Engine',
                kind: 'warning', buttons: arguments[0]})
             .then((reply) => { window.__answer = {reply}; },
                   (error) => { window.__answer = {refused: error.message}; });`, [buttons]);
      const answer = () => waitFor('the dialog answer',
                                   () => session.execute('return window.__answer;'));
      const dialog = () => waitFor('the dialog', () => {
        const ids = xdotool('search', '--onlyvisible', '--name', '^Tolvaric Engine$').stdout
                        .split('\n').filter(Boolean);
        const main = mainWindow();
        const sticker = stickerWindow();
        return ids.find((id) => id !== main.id && id !== sticker?.id);
      });
      const cases = [
        {buttons: {okCancelCustom: ['Continue anyway', 'Keep working']}, keys: ['alt+F4'],
         expected: 'Keep working'},
        {buttons: {okCancelCustom: ['Continue anyway', 'Keep working']}, keys: ['Escape'],
         expected: 'Keep working'},
        {buttons: {okCancelCustom: ['Continue anyway', 'Keep working']}, keys: ['Tab', 'space'],
         expected: 'Continue anyway'},
        {buttons: 'OkCancel', keys: ['Escape'], expected: 'Cancel'},
        {buttons: 'OkCancel', keys: ['Tab', 'space'], expected: 'Ok'},
      ];
      for (const c of cases) {
        await ask(c.buttons);
        const id = await dialog();
        xdotool('windowactivate', '--sync', id);
        await sleep(200);
        for (const key of c.keys) {
          xdotool('key', '--clearmodifiers', key);
          await sleep(100);
        }
        assert.deepEqual(await answer(), {reply: c.expected}, JSON.stringify(c));
      }
    });
  });
});
