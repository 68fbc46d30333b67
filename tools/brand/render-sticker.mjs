#!/usr/bin/env node
// Renders the intro's sticker art from the corner sticker page's own markup: the lockup laid flat,
// its gear left as the dark die-cut silhouette (the intro lays the orange gear over it), at
// 1057 x 235 pixels on a transparent ground, encoded as WebP by Chromium.
//   node tools/brand/render-sticker.mjs
import { createServer } from "node:http";
import { readFileSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join, normalize, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const FRONTEND = join(ROOT, "frontend");
const { chromium } = createRequire(join(FRONTEND, "package.json"))("playwright-core");

// The art's size in CSS pixels and its pixel density: 422.8 x 94 at 2.5 is 1057 x 235.
const WIDTH = 422.8;
const HEIGHT = 94;
const DENSITY = 2.5;
// Where the gear's box sits inside the art, in CSS pixels.
const GEAR_LEFT = 6.4;
const GEAR_TOP = 6.3;

const TYPES = { ".html": "text/html", ".svg": "image/svg+xml", ".woff2": "font/woff2" };

function serve() {
  const server = createServer((request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, "http://x").pathname));
    const file = path === "/brand-overlay.html" ? join(FRONTEND, "brand-overlay.html") : join(FRONTEND, "public", path);
    try {
      const body = readFileSync(file);
      response.writeHead(200, { "Content-Type": TYPES[file.slice(file.lastIndexOf("."))] ?? "application/octet-stream" });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  return new Promise((done) => server.listen(0, "127.0.0.1", () => done(server)));
}

// Laid flat at rest: no tilt, no motion, the turning gear hidden; the gear's box is placed where
// the intro expects it. The page's own size unit (78px) gives the gear box 0.86 x 78 = 67.08 px.
const FLAT = `
  .logo { opacity: 1 !important; transform: none !important; left: ${GEAR_LEFT}px !important; top: 0 !important; }
  .gear { visibility: hidden; }
  *, *::before, *::after { animation: none !important; transition: none !important; }
`;

const server = await serve();
const browser = await chromium.launch({
  executablePath: process.env.TOLVARIC_CHROMIUM ?? "/usr/bin/chromium",
  args: ["--headless", "--no-sandbox", "--disable-gpu", "--font-render-hinting=none"],
});
try {
  const page = await browser.newPage({ viewport: { width: Math.ceil(WIDTH), height: HEIGHT }, deviceScaleFactor: DENSITY });
  await page.goto(`http://127.0.0.1:${server.address().port}/brand-overlay.html`);
  await page.addStyleTag({ content: FLAT });
  await page.evaluate(() => document.fonts.ready);
  // Move the lockup so that the gear-cut's box starts at the gear's place in the art.
  await page.evaluate(([left, top]) => {
    const logo = document.querySelector(".logo");
    const box = document.querySelector(".gear-cut").getBoundingClientRect();
    logo.style.left = `${parseFloat(getComputedStyle(logo).left) + left - box.left}px`;
    logo.style.top = `${top - box.top}px`;
  }, [GEAR_LEFT, GEAR_TOP]);
  const png = await page.screenshot({ omitBackground: true, clip: { x: 0, y: 0, width: Math.ceil(WIDTH), height: HEIGHT } });
  const webp = await page.evaluate(async ([base64, width, height]) => {
    const image = new Image();
    image.src = `data:image/png;base64,${base64}`;
    await image.decode();
    const canvas = document.createElement("canvas");
    // The screenshot is taken on whole CSS pixels; the art is cut to its exact size.
    canvas.width = width;
    canvas.height = height;
    canvas.getContext("2d").drawImage(image, 0, 0);
    return [canvas.width, canvas.height, canvas.toDataURL("image/webp", 0.92).split(",")[1]];
  }, [png.toString("base64"), Math.round(WIDTH * DENSITY), Math.round(HEIGHT * DENSITY)]);
  const [w, h, data] = webp;
  if (w !== Math.round(WIDTH * DENSITY) || h !== Math.round(HEIGHT * DENSITY)) throw new Error(`art came out ${w} x ${h}`);
  writeFileSync(join(FRONTEND, "src/brand/sticker.webp"), Buffer.from(data, "base64"));
  console.log(`sticker art: ${w} x ${h}`);
} finally {
  await browser.close();
  server.close();
}
