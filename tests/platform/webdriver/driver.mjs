// A small WebDriver client for the desktop program under WebKitWebDriver, plus the X helpers the
// window tests need. Every wait is bounded; a session is always deleted, also when a test fails.
import {spawn, spawnSync} from 'node:child_process';
import {mkdtempSync, rmSync} from 'node:fs';
import {createServer} from 'node:net';
import {tmpdir} from 'node:os';
import {join} from 'node:path';

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export async function waitFor(what, probe, {timeout = 10000, interval = 100} = {}) {
  const end = Date.now() + timeout;
  let last;
  for (;;) {
    last = await probe();
    if (last) return last;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(interval);
  }
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.listen(0, '127.0.0.1', () => {
      const {port} = server.address();
      server.close(() => resolve(port));
    });
    server.on('error', reject);
  });
}

export function freshDataHome() {
  return mkdtempSync(join(tmpdir(), 'tolvaric-window-test-'));
}

export function removeDataHome(dir) {
  rmSync(dir, {recursive: true, force: true, maxRetries: 20, retryDelay: 100});
}

// The driver process for one test file; sessions come and go on it.
export class Driver {
  // The program inherits the driver's environment: `env` adds to or replaces the test's own.
  static async start(dataHome, env = {}) {
    const port = await freePort();
    const child = spawn('WebKitWebDriver', [`--port=${port}`], {
      env: {...process.env, XDG_DATA_HOME: dataHome, ...env},
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    const driver = new Driver(child, `http://127.0.0.1:${port}`);
    await waitFor('the WebDriver to listen', async () => {
      try {
        const response = await fetch(`${driver.base}/status`, {signal: AbortSignal.timeout(1000)});
        return response.ok;
      } catch {
        return false;
      }
    });
    return driver;
  }

  constructor(child, base) {
    this.child = child;
    this.base = base;
  }

  async request(method, path, body, timeout = 30000) {
    const response = await fetch(this.base + path, {
      method,
      headers: {'Content-Type': 'application/json'},
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(timeout),
    });
    const json = await response.json();
    if (!response.ok) {
      throw new Error(`${method} ${path}: ${json.value?.error}: ${json.value?.message}`);
    }
    return json.value;
  }

  async newSession(binary, args = ['--automation']) {
    const value = await this.request('POST', '/session', {
      capabilities: {
        alwaysMatch: {
          browserName: 'tolvaric-engine',
          'webkitgtk:browserOptions': {binary, args},
        },
      },
    }, 60000);
    return new Session(this, value.sessionId);
  }

  async stop() {
    this.child.kill('SIGTERM');
    await Promise.race([new Promise((resolve) => this.child.once('exit', resolve)), sleep(5000)]);
  }
}

// Longer than GTK's double-click time (400 ms by default).
const DOUBLE_CLICK_WAIT_MS = 600;

export class Session {
  constructor(driver, id) {
    this.driver = driver;
    this.id = id;
    this.lastClick = 0;
  }

  path(suffix) {
    return `/session/${this.id}${suffix}`;
  }

  // Runs a function body in the page; its return value comes back.
  execute(script, args = []) {
    return this.driver.request('POST', this.path('/execute/sync'), {script, args});
  }

  // Runs a function body whose last argument is the callback that ends it.
  executeAsync(script, args = []) {
    return this.driver.request('POST', this.path('/execute/async'), {script, args});
  }

  // Calls the page bridge and reports {reply} or {refused: message}.
  invoke(command, args = {}) {
    return this.executeAsync(
        `const [command, args, done] = arguments;
         window.__TOLVARIC_HOST__.invoke(command, args).then(
             (reply) => done({reply}),
             (error) => done({refused: String(error && error.message), isError: error instanceof Error}));`,
        [command, args]);
  }

  // The first element the CSS selector matches; the driver's error when none does.
  async element(selector) {
    const found = await this.driver.request('POST', this.path('/element'),
                                            {using: 'css selector', value: selector});
    return Object.values(found)[0];
  }

  // A click of the X pointer on the middle of the element, as a user makes it. The driver's own
  // element click misses under the web view's zoom: it hands the element's centre in page pixels
  // on as if they were window pixels, so the press lands at that point divided by the zoom (at
  // 125 % a centre at 537,157 is pressed at 428,125; at 85 % one at 819,170 at 942,198, and at
  // 70 % the press falls outside the window). A CSS zoom on the root instead of the web view's is
  // worse: the driver then finds every element "not interactable". The page runs at its interface
  // scale, so the point is measured here: the element's box in page pixels times the zoom, from
  // the window's origin on the screen.
  async click(selector) {
    // The element must be the one under its own middle: not covered, not still moving into place.
    const box = await waitFor(`${selector} to be clickable`, () => this.execute(
        `const e = document.querySelector(arguments[0]);
         if (!e) return null;
         e.scrollIntoView({block: 'center', inline: 'center', behavior: 'instant'});
         const r = e.getBoundingClientRect();
         const x = r.left + r.width / 2, y = r.top + r.height / 2;
         return e.contains(document.elementFromPoint(x, y)) && {x, y, viewWidth: window.innerWidth};`,
        [selector]));
    const window = mainWindow();
    if (!window?.visible) throw new Error('the main window is not shown');
    const zoom = window.width / box.viewWidth;
    // Presses closer together in time than the double-click time would count as one double click.
    const wait = this.lastClick + DOUBLE_CLICK_WAIT_MS - Date.now();
    if (wait > 0) await sleep(wait);
    xdotool('mousemove', String(Math.round(window.x + box.x * zoom)),
            String(Math.round(window.y + box.y * zoom)));
    xdotool('click', '1');
    this.lastClick = Date.now();
  }

  // Keystrokes into the element, as a user types them (the driver sends them to the element).
  async type(selector, text) {
    const id = await this.element(selector);
    await this.driver.request('POST', this.path(`/element/${id}/value`), {text});
  }

  // The element's text as shown, or null when nothing matches.
  text(selector) {
    return this.execute('const e = document.querySelector(arguments[0]); return e && e.textContent;',
                        [selector]);
  }

  async screenshot() {
    // Two frames first: the first one can still show an older picture.
    await this.executeAsync(
        'const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));');
    return Buffer.from(await this.driver.request('GET', this.path('/screenshot')), 'base64');
  }

  async delete() {
    try {
      await this.driver.request('DELETE', this.path(''), undefined, 15000);
    } catch {
      // The program may already be gone; the driver forgets the session either way.
    }
  }
}

// Runs `body(session)` in a fresh session and always deletes the session.
export async function withSession(driver, binary, body) {
  const session = await driver.newSession(binary);
  try {
    return await body(session);
  } finally {
    await session.delete();
  }
}

// X windows of the program by title, with their geometry and whether they are mapped. A window
// that the window manager frames or unframes while xdotool walks the tree makes it fail with an X
// error; the walk is then made again.
export function programWindows() {
  let last = [];
  for (let attempt = 0; attempt < 5; ++attempt) {
    const {windows, settled} = programWindowsOnce();
    last = windows;
    if (settled) break;
  }
  return last;
}

function programWindowsOnce() {
  const found = spawnSync('xdotool', ['search', '--name', '^Tolvaric Engine$'], {encoding: 'utf8'});
  const shown = spawnSync('xdotool', ['search', '--onlyvisible', '--name', '^Tolvaric Engine$'],
                          {encoding: 'utf8'});
  if (/X Error/.test(found.stderr + shown.stderr)) return {windows: [], settled: false};
  const visible = new Set(shown.stdout.split('\n').filter(Boolean));
  const windows = found.stdout.split('\n').filter(Boolean).map((id) => {
    const geometry = spawnSync('xdotool', ['getwindowgeometry', '--shell', id], {encoding: 'utf8'});
    const values = Object.fromEntries(geometry.stdout.split('\n').filter(Boolean)
                                          .map((line) => line.split('=')));
    return {
      id,
      x: Number(values.X), y: Number(values.Y),
      width: Number(values.WIDTH), height: Number(values.HEIGHT),
      visible: visible.has(id),
    };
  });
  return {windows, settled: !windows.some((w) => Number.isNaN(w.width))};
}

export const mainWindow = () => programWindows().find((w) => w.width >= 760 && w.height >= 520);
export const stickerWindow = () => programWindows().find((w) => w.width === 500 && w.height === 200);

export function activeWindow() {
  return spawnSync('xdotool', ['getactivewindow'], {encoding: 'utf8'}).stdout.trim();
}

export function xdotool(...args) {
  return spawnSync('xdotool', args, {encoding: 'utf8'});
}
