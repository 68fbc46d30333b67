// Opens the built page in Debian's Chromium, served under the real policy, and fails on any
// policy violation or console error unless a test says it expects errors.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { installFakeHost } from "./fakeHost.js";
import { startServer } from "./server.mjs";

export const FRONTEND = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
export const DIST = join(FRONTEND, "dist");
export const CHROMIUM = process.env.TOLVARIC_CHROMIUM ?? "/usr/bin/chromium";
export const CHROMIUM_FLAGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-background-networking",
  "--disable-component-update",
  "--no-first-run",
];

export async function openBrowser() {
  const profile = mkdtempSync(join(tmpdir(), "tolvaric-chromium-"));
  const server = await startServer(DIST);
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: CHROMIUM_FLAGS,
    viewport: { width: 1000, height: 680 },
  });
  return {
    server,
    context,
    async close() {
      await context.close();
      await server.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

function watchViolations() {
  window.__policyViolations = [];
  document.addEventListener("securitypolicyviolation", (event) => {
    window.__policyViolations.push(`${event.violatedDirective} ${event.blockedURI}`);
  });
}

// A start that has already greeted the user: the first-run splash stays away unless a test asks.
const INTRO_SEEN = { "roduze-first-run-intro-seen": "2026-01-01T00:00:00.000Z" };

/**
 * A fresh page of the boot page: storage cleared (unless `storage` gives entries to start with),
 * with the fake host when `host` is a scenario, and with `languages` as the browser's preferences.
 * `firstStart` leaves the intro's storage key out, so the first-run splash shows.
 * `readySelector` names what shows once the page has drawn (the title bar unless the test says).
 */
export async function openPage(
  browser,
  {
    host,
    storage = {},
    languages,
    beforeLoad,
    firstStart = false,
    reducedMotion,
    clock = false,
    readySelector = ".qv-titlebar-window-controls",
  } = {},
) {
  const page = await browser.context.newPage();
  const problems = [];
  page.on("console", (message) => {
    // The browser's own favicon probe of the storage-preparing step is no page fault.
    if (message.type() === "error" && !message.location().url.endsWith("/favicon.ico"))
      problems.push(`console: ${message.text()}`);
  });
  page.on("pageerror", (error) => problems.push(`page error: ${error.message}`));
  await page.goto(`${browser.server.origin}/icon.png`);
  await page.evaluate(
    (entries) => {
      localStorage.clear();
      for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
    },
    firstStart ? storage : { ...INTRO_SEEN, ...storage },
  );
  if (reducedMotion) await page.emulateMedia({ reducedMotion });
  await page.addInitScript(watchViolations);
  if (languages) {
    await page.addInitScript((list) => {
      Object.defineProperty(navigator, "language", { get: () => list[0] });
      Object.defineProperty(navigator, "languages", { get: () => list });
    }, languages);
  }
  if (host) await page.addInitScript(installFakeHost, host);
  if (beforeLoad) await page.addInitScript(beforeLoad);
  // A fake clock that moves only when the test says so (page.clock.runFor).
  if (clock) {
    // The clock runs between the two calls: paused an hour ahead, a loaded machine's pause between
    // them can never put that moment in the past.
    await page.clock.install({ time: new Date("2026-01-01T00:00:00Z") });
    await page.clock.pauseAt(new Date("2026-01-01T01:00:00Z"));
  }
  await page.goto(`${browser.server.origin}/index.html`);
  await page.waitForSelector(readySelector);
  return {
    page,
    problems,
    async violations() {
      return page.evaluate(() => window.__policyViolations ?? []);
    },
    /** Policy violations are never acceptable; console errors only where the test expects them. */
    async assertClean({ allowConsoleErrors = false } = {}) {
      const violations = await page.evaluate(() => window.__policyViolations ?? []);
      if (violations.length > 0) throw new Error(`policy violations: ${violations.join("; ")}`);
      const relevant = allowConsoleErrors
        ? problems.filter((p) => /Content.Security.Policy|Refused to/i.test(p))
        : problems;
      if (relevant.length > 0) throw new Error(`page problems: ${relevant.join("; ")}`);
    },
  };
}

export async function setLanguageViaMenu(page, code) {
  await page.click(".qv-language__trigger");
  await page.click(`.qv-language__item[data-language="${code}"]`);
}
