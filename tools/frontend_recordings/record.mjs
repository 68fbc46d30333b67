#!/usr/bin/env node
// Regenerates the engine replies and progress records that the page's fake host plays back.
// It runs the project's fixture generator and engine command-line tool on a generated scenario
// pair, so the recordings are what the real engine answers.
//
//   node tools/frontend_recordings/record.mjs [BUILD_DIR]    (default: build)
//
// Writes frontend/tests/browser/recordings/scenario.json.
import { spawnSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const build = resolve(root, process.argv[2] ?? "build");
const engine = join(build, "tools/tolvaric-engine");
const fixturegen = join(build, "tools/tolvaric-fixturegen");
// Stable paths in the recordings, whatever temporary folder the run used.
const SHOWN_ROOT = "/fixtures/scenario";

const work = mkdtempSync(join(tmpdir(), "tolvaric-recordings-"));
try {
  const pair = join(work, "pair");
  run(fixturegen, ["scenario", pair, "--filler", "0"]);
  const target = join(pair, "target");
  const donor = join(pair, "donor");
  const output = join(work, "output");
  mkdirSync(output);
  const scrub = (text) => text.replaceAll(pair, `${SHOWN_ROOT}`).replaceAll(output, `${SHOWN_ROOT}/output`);

  const job = (args, key, jobLabel, projectPath, workflows) => {
    const { stdout, stderr } = run(engine, args);
    const progress = stderr
      .split("\n")
      .filter((line) => line.startsWith("{"))
      .map((line) => JSON.parse(scrub(line)))
      .filter((record) => workflows.includes(record.workflow))
      .map((record) => ({ ...record, label: record.label || jobLabel, projectPath: scrub(projectPath) }));
    return { progress, reply: { success: true, [key]: JSON.parse(scrub(stdout)) } };
  };

  const recordings = {
    analyze: {
      target: job(["analyze", target, "--label", "target"], "inventory", "target", target, ["analysis"]),
      donor: job(["analyze", donor, "--label", "donor"], "inventory", "donor", donor, ["analysis"]),
    },
    compare: job(["compare", target, donor], "comparison", "compare", target, []),
    plan: job(["plan", target, donor], "plan", "plan", target, ["plan"]),
    apply: job(["apply", target, donor, "--mode", "copy", "--output", output], "result", "apply", output, ["analysis", "plan", "apply"]),
  };
  const file = join(root, "frontend/tests/browser/recordings/scenario.json");
  mkdirSync(dirname(file), { recursive: true });
  writeFileSync(file, JSON.stringify(recordings) + "\n");
  console.log(`wrote ${file}`);
} finally {
  rmSync(work, { recursive: true, force: true });
}

function run(program, args) {
  const result = spawnSync(program, args, { encoding: "utf8", maxBuffer: 256 * 1024 * 1024 });
  if (result.status !== 0) {
    throw new Error(`${program} ${args.join(" ")} failed (${result.status}): ${result.stderr}`);
  }
  return result;
}
