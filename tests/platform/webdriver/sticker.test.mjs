// The corner sticker as a Linux desktop shows it, in the real window under Xvfb + openbox: with and
// without a compositor, under another program's window, on another desktop, minimised and back.
// The test starts and stops the compositor itself (run it with COMPOSITOR unset).
//   node --test sticker.test.mjs   (PROGRAM, SCREEN_GRAB; ARTEFACTS a folder for screenshots)
import assert from 'node:assert/strict';
import {spawn, spawnSync} from 'node:child_process';
import {mkdirSync, readFileSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {after, before, test} from 'node:test';

import {
  Driver, freshDataHome, mainWindow, removeDataHome, sleep, stickerWindow, waitFor, withSession,
  xdotool,
} from './driver.mjs';

const program = process.env.PROGRAM;
const screenGrab = process.env.SCREEN_GRAB;
const artefacts = process.env.ARTEFACTS || join(tmpdir(), 'tolvaric-sticker-artefacts');
assert.ok(program, 'PROGRAM must name the program under test');
assert.ok(screenGrab, 'SCREEN_GRAB must name the screen grab tool');

let dataHome;
let driver;
let compositor = null;

before(async () => {
  mkdirSync(artefacts, {recursive: true});
  dataHome = freshDataHome();
  driver = await Driver.start(dataHome);
});

after(async () => {
  stopCompositor();
  await driver?.stop();
  if (dataHome) removeDataHome(dataHome);
});

function startCompositor() {
  compositor = spawn('xcompmgr', [], {stdio: 'ignore'});
}

function stopCompositor() {
  if (compositor) compositor.kill('SIGTERM');
  compositor = null;
}

// The whole screen: a PNG to look at, and its pixels.
function grab(name) {
  spawnSync(screenGrab, [join(artefacts, `${name}.png`)], {timeout: 10000});
  const file = join(artefacts, `${name}.ppm`);
  const made = spawnSync(screenGrab, [file], {timeout: 10000});
  assert.equal(made.status, 0, `screen grab ${name}`);
  const bytes = readFileSync(file);
  rmSync(file);
  const header = bytes.toString('latin1', 0, 32).match(/^P6\n(\d+) (\d+)\n255\n/);
  assert.ok(header, 'a binary PPM');
  const [width, height] = [Number(header[1]), Number(header[2])];
  const start = header[0].length;
  return {
    width, height,
    at: (x, y) => {
      const i = start + (y * width + x) * 3;
      return [bytes[i], bytes[i + 1], bytes[i + 2]];
    },
  };
}

// The tests' sticker is an orange block (rgba(242, 139, 36, 0.85)), over whatever lies beneath.
const orange = ([r, g, b]) => r > 180 && g > 90 && g < 180 && b < 110 && r - b > 120;
const black = ([r, g, b]) => r === 0 && g === 0 && b === 0;

// Pixels of the rectangle that pass `test`, as [x, y] (at most a few, for the message).
function find(picture, {x, y, width, height}, test) {
  const found = [];
  const [x0, y0] = [Math.max(0, x), Math.max(0, y)];
  const [x1, y1] = [Math.min(picture.width, x + width), Math.min(picture.height, y + height)];
  for (let py = y0; py < y1; ++py) {
    for (let px = x0; px < x1; ++px) {
      if (test(picture.at(px, py))) {
        found.push([px, py]);
        if (found.length >= 5) return found;
      }
    }
  }
  return found;
}

// Where the sticker's block stands for a main window: 64, 56 up and left of its corner, then the
// block's own margin of 40 and its 300 x 90.
const blockOf = (main) => ({x: main.x - 64 + 40, y: main.y - 56 + 40, width: 300, height: 90});
// The part of the sticker's 500 x 200 that lies over the main window.
const overMain = (main) => ({x: main.x, y: main.y, width: 500 - 64, height: 200 - 56});
const wholeScreen = {x: 0, y: 0, width: 1600, height: 1000};

// Managed windows, bottom to top, as the window manager stacks them.
function stacking() {
  const text = spawnSync('xprop', ['-root', '_NET_CLIENT_LIST_STACKING'], {encoding: 'utf8'}).stdout;
  return (text.match(/0x[0-9a-f]+/g) || []).map((id) => Number.parseInt(id, 16));
}

const stickerShown = async (main) => {
  const sticker = await waitFor('the sticker', () => stickerWindow()?.visible && stickerWindow());
  assert.deepEqual([sticker.x, sticker.y], [main.x - 64, main.y - 56]);
  // The entrance has played once the block is drawn.
  await waitFor('the sticker drawn', () => find(grab('probe'), blockOf(main), orange).length > 0);
  return sticker;
};

test('the sticker stacks with its window, lives on its desktop and is never a black box', async () => {
  await withSession(driver, program, async (session) => {
    await waitFor('the test page', () => session.executeAsync(
        'const done = arguments[0]; (window.__testReady || Promise.resolve(false)).then(done, () => done(false));'));
    const shown = await waitFor('the main window', () => mainWindow()?.visible && mainWindow());
    // Away from the screen's edges, so that everything around the corner is on the screen.
    xdotool('windowmove', shown.id, '300', '240');
    const main = await waitFor('the moved window', () => mainWindow()?.x === 300 && mainWindow());

    // No compositor: the sticker would be an opaque box; it is not shown at all, and the page is
    // told it is not in use, so the header keeps its own lockup.
    await sleep(800);
    assert.notEqual(stickerWindow()?.visible, true, 'no sticker without a compositor');
    const bare = grab('sticker-no-compositor');
    assert.deepEqual(find(bare, overMain(main), black), [], 'no black box over the main window');
    assert.deepEqual(find(bare, wholeScreen, orange), []);
    assert.deepEqual(await session.invoke('get_brand_overlay_active'), {reply: false});

    // A compositor starts: the sticker comes, on the main window's corner.
    startCompositor();
    await stickerShown(main);
    grab('sticker-composited');
    assert.deepEqual(await session.invoke('get_brand_overlay_active'), {reply: true});

    // Clicks through the sticker reach the page beneath it.
    await session.execute(
        `window.__clicks = [];
         document.addEventListener('mousedown', (e) => window.__clicks.push([e.clientX, e.clientY]));`);
    xdotool('mousemove', String(main.x + 150), String(main.y + 60));
    xdotool('click', '1');
    const clicks = await waitFor('the click on the page', async () => {
      const seen = await session.execute('return window.__clicks;');
      return seen.length > 0 && seen;
    });
    assert.deepEqual(clicks, [[150, 60]]);

    // Another program raised over the main window's corner covers the sticker too.
    const other = spawn('xmessage', ['-geometry', `420x220+${main.x - 80}+${main.y - 70}`,
                                     '-bg', 'rgb:20/60/ff', '-fg', 'rgb:20/60/ff', 'over the corner'],
                        {stdio: 'ignore'});
    try {
      const otherId = await waitFor('the other window', () => xdotool(
          'search', '--onlyvisible', '--name', '^xmessage$').stdout.trim().split('\n')[0]);
      xdotool('windowactivate', '--sync', otherId);
      await sleep(500);
      const covered = grab('sticker-under-other-program');
      const box = Object.fromEntries(xdotool('getwindowgeometry', '--shell', otherId).stdout
                                         .split('\n').filter(Boolean).map((l) => l.split('=')));
      const otherRect = {x: Number(box.X), y: Number(box.Y), width: Number(box.WIDTH),
                         height: Number(box.HEIGHT)};
      assert.deepEqual(find(covered, otherRect, orange), [], 'the sticker shows through');
      // The window manager stacks the sticker with the main window, under the other program.
      const order = stacking();
      const [stickerAt, mainAt, otherAt] = [stickerWindow().id, main.id, otherId]
          .map((id) => order.indexOf(Number(id)));
      assert.ok(stickerAt >= 0, 'the window manager stacks the sticker');
      assert.ok(mainAt < stickerAt && stickerAt < otherAt, `stacking ${order}`);

      // The main window raised again brings its sticker along, over the other program.
      xdotool('windowactivate', '--sync', main.id);
      await waitFor('the sticker over the other program again',
                    () => find(grab('probe'), otherRect, orange).length > 0);
    } finally {
      other.kill('SIGTERM');
    }

    // Another desktop shows neither the main window nor its sticker; back again, both.
    xdotool('set_desktop', '1');
    await waitFor('the other desktop', () => !mainWindow()?.visible);
    await waitFor('the sticker gone with it', () => !stickerWindow()?.visible);
    assert.deepEqual(find(grab('sticker-other-desktop'), wholeScreen, orange), []);
    xdotool('set_desktop', '0');
    await waitFor('the first desktop', () => mainWindow()?.visible);
    await stickerShown(main);

    // Minimised and restored: the sticker goes and comes back with its window.
    assert.deepEqual(await session.invoke('window_minimize'), {reply: true});
    await waitFor('the minimised window', () => !mainWindow()?.visible);
    await waitFor('the sticker to hide', () => !stickerWindow()?.visible);
    assert.deepEqual(find(grab('sticker-minimised'), wholeScreen, orange), []);
    xdotool('windowactivate', main.id);
    await waitFor('the restored window', () => mainWindow()?.visible);
    await stickerShown(main);
    grab('sticker-restored');

    // The compositor stops: the sticker goes at once rather than turn black.
    stopCompositor();
    await waitFor('the sticker to go', () => !stickerWindow()?.visible);
    await sleep(300);
    const after = grab('sticker-compositor-stopped');
    assert.deepEqual(find(after, overMain(main), black), []);
    assert.deepEqual(find(after, wholeScreen, orange), []);
    await waitFor('the page told the sticker is not in use',
                  async () => (await session.invoke('get_brand_overlay_active')).reply === false);
  });
});
