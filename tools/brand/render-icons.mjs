#!/usr/bin/env node
// Renders the application icon, the brand gear on the window's dark ground, at the sizes the
// Linux install layout uses (config/icons/<n>x<n>.png) and as the page icon (frontend/public/icon.png).
// Each size is drawn from the vector gear at that size, not scaled down from a large picture.
//   node tools/brand/render-icons.mjs
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const FRONTEND = join(ROOT, "frontend");
const { chromium } = createRequire(join(FRONTEND, "package.json"))("playwright-core");
export const ICON_SIZES = [32, 48, 64, 128, 256];
const PAGE_ICON_SIZE = 32;

const gear = readFileSync(join(FRONTEND, "public/brand/tolvaric-gear.svg"), "utf8");
const markup = `<!doctype html><html><head><style>
  html, body { margin: 0; background: transparent; }
  .tile { position: absolute; inset: 0; border-radius: 18%; background: #0a0c0f; box-shadow: inset 0 0 0 max(1px, 1.5%) #2a3038; }
  .tile svg { position: absolute; left: 9%; top: 8%; width: 82%; height: 82%; }
</style></head><body><div class="tile">${gear.replace(/width="752" height="752"/, "")}</div></body></html>`;

const browser = await chromium.launch({
  executablePath: process.env.TOLVARIC_CHROMIUM ?? "/usr/bin/chromium",
  args: ["--headless", "--no-sandbox", "--disable-gpu"],
});
try {
  mkdirSync(join(ROOT, "config/icons"), { recursive: true });
  for (const size of ICON_SIZES) {
    const page = await browser.newPage({ viewport: { width: size, height: size }, deviceScaleFactor: 1 });
    await page.setContent(markup);
    const png = await page.screenshot({ omitBackground: true });
    writeFileSync(join(ROOT, `config/icons/${size}x${size}.png`), png);
    if (size === PAGE_ICON_SIZE) writeFileSync(join(FRONTEND, "public/icon.png"), png);
    await page.close();
  }
  console.log(`icons: ${ICON_SIZES.join(", ")}`);
} finally {
  await browser.close();
}
