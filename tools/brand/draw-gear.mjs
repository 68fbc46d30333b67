#!/usr/bin/env node
// Draws the brand gear from its geometry and writes the two copies the page uses: the standalone
// SVG file and the path data that the header lockup draws inline (so the lockup needs no request).
//   node tools/brand/draw-gear.mjs
import { writeFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const CENTRE = 512;
const TEETH = 9;
const TIP_RADIUS = 371;
const BODY_RADIUS = 299;
const HOLE_RADIUS = 122;
// Half-widths of a tooth, in degrees, at its tip and where it meets the body.
const TIP_HALF = 9.5;
const ROOT_HALF = 13.5;
const CORNER = 22;

const fmt = (n) => (Math.round(n * 100) / 100).toString();

function polar(radius, degrees) {
  const a = (degrees * Math.PI) / 180;
  return [CENTRE + radius * Math.sin(a), CENTRE - radius * Math.cos(a)];
}

// The outline as corner points; every corner is then rounded with a quadratic curve.
function outlinePoints() {
  const points = [];
  for (let i = 0; i < TEETH; i += 1) {
    const c = (360 / TEETH) * i;
    points.push(polar(BODY_RADIUS, c - ROOT_HALF), polar(TIP_RADIUS, c - TIP_HALF), polar(TIP_RADIUS, c + TIP_HALF), polar(BODY_RADIUS, c + ROOT_HALF));
  }
  return points;
}

function roundedPath(points, radius) {
  const n = points.length;
  const towards = (from, to, distance) => {
    const dx = to[0] - from[0];
    const dy = to[1] - from[1];
    const length = Math.hypot(dx, dy);
    const d = Math.min(distance, length / 2);
    return [from[0] + (dx / length) * d, from[1] + (dy / length) * d];
  };
  let path = "";
  for (let i = 0; i < n; i += 1) {
    const previous = points[(i + n - 1) % n];
    const corner = points[i];
    const next = points[(i + 1) % n];
    const start = towards(corner, previous, radius);
    const end = towards(corner, next, radius);
    path += `${i === 0 ? "M" : "L"}${fmt(start[0])} ${fmt(start[1])}Q${fmt(corner[0])} ${fmt(corner[1])} ${fmt(end[0])} ${fmt(end[1])}`;
  }
  return `${path}Z`;
}

function circle(cx, cy, r) {
  return `M${fmt(cx - r)} ${fmt(cy)}a${fmt(r)} ${fmt(r)} 0 1 0 ${fmt(2 * r)} 0a${fmt(r)} ${fmt(r)} 0 1 0 ${fmt(-2 * r)} 0Z`;
}

function drip(x, width, top, bottom, drop) {
  const h = width / 2;
  return `M${fmt(x - h)} ${fmt(top)}H${fmt(x + h)}V${fmt(bottom)}H${fmt(x - h)}Z${circle(x, bottom, drop)}`;
}

export const GEAR_BODY = `${roundedPath(outlinePoints(), CORNER)}${circle(CENTRE, CENTRE, HOLE_RADIUS)}`;
export const GEAR_DRIPS = `${drip(779.5, 17, 712, 804.5, 11.475)}${drip(645, 14, 846, 902.55, 9.45)}`;

// One drawing for both copies; `id` keeps the inline copy's references unique on its page.
export function gearSvg(id) {
  return `<svg xmlns="http://www.w3.org/2000/svg" viewBox="136 136 752 752" width="752" height="752">
<defs>
<clipPath id="${id}-shape"><path d="${GEAR_BODY}" clip-rule="evenodd"/><path d="${GEAR_DRIPS}"/></clipPath>
<clipPath id="${id}-below"><path d="M0 830L1024 330V1024H0Z"/></clipPath>
<linearGradient id="${id}-sheen" gradientUnits="userSpaceOnUse" x1="220" y1="760" x2="900" y2="420"><stop offset="0" stop-color="#fff" stop-opacity="0"/><stop offset="0.55" stop-color="#fff" stop-opacity="0.06"/><stop offset="1" stop-color="#fff" stop-opacity="0.16"/></linearGradient>
<linearGradient id="${id}-fade" gradientUnits="userSpaceOnUse" x1="0" y1="430" x2="0" y2="900"><stop offset="0" stop-color="#fff"/><stop offset="1" stop-color="#fff" stop-opacity="0.35"/></linearGradient>
<mask id="${id}-mask" maskUnits="userSpaceOnUse" x="0" y="0" width="1024" height="1024"><rect width="1024" height="1024" fill="url(#${id}-fade)"/></mask>
</defs>
<path fill="#fd7e00" fill-rule="evenodd" d="${GEAR_BODY}"/>
<path fill="#fd7e00" d="${GEAR_DRIPS}"/>
<g clip-path="url(#${id}-shape)"><rect clip-path="url(#${id}-below)" mask="url(#${id}-mask)" fill="url(#${id}-sheen)" x="136" y="136" width="752" height="780"/></g>
</svg>
`;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  writeFileSync(join(ROOT, "frontend/public/brand/tolvaric-gear.svg"), gearSvg("tg"));
  writeFileSync(
    join(ROOT, "frontend/src/brand/gearShape.ts"),
    `// Written by tools/brand/draw-gear.mjs from the gear's geometry; run it again to change the gear.\nexport const GEAR_BODY =\n  "${GEAR_BODY}";\nexport const GEAR_DRIPS =\n  "${GEAR_DRIPS}";\n`,
  );
}
