#!/usr/bin/env node
// Regenerates the engine replies that the migration page's browser tests play back: both projects
// with and without a base version, the comparison, plans for the simple and advanced choices, and
// a copy and a direct apply. Everything comes from the fixture generator and the engine's
// command-line tool, so the page is tested against what the engine really answers.
//
//   node tools/frontend_recordings/record_migration.mjs [BUILD_DIR]    (default: build)
//
// Writes frontend/tests/browser/recordings/migration.json.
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
const SHOWN = "/fixtures/migration";
const ALL_KINDS = ["edited_events", "created_events", "audio", "objects"];

const work = mkdtempSync(join(tmpdir(), "tolvaric-migration-recordings-"));
try {
  // Two identical pairs (same seed): the direct apply changes its new project, so it gets its own.
  const pair = join(work, "pair");
  const direct = join(work, "direct");
  const bare = join(work, "bare");
  run(fixturegen, ["scenario", pair, "--seed", "7"]);
  run(fixturegen, ["scenario", direct, "--seed", "7"]);
  // Without filler files no single download date dominates, so the old project has no base version.
  run(fixturegen, ["scenario", bare, "--seed", "7", "--filler", "0"]);
  const output = join(work, "output");
  mkdirSync(output);
  const scrub = (text) =>
    text
      .replaceAll(output, `${SHOWN}/output`)
      .replaceAll(direct, SHOWN)
      .replaceAll(bare, `${SHOWN}/bare`)
      .replaceAll(pair, SHOWN);
  const target = join(pair, "target");
  const donor = join(pair, "donor");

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
  let selections = 0;
  const selectionFile = (selection) => {
    const file = join(work, `selection-${++selections}.json`);
    writeFileSync(file, JSON.stringify(selection));
    return file;
  };
  const plan = (scope, selection, from = target, to = donor) =>
    job(["plan", from, to, "--scope", scope, "--selection", selectionFile(selection)], "plan", "plan", from, ["plan"]);

  const changes = plan("changes", { mode: "all" });
  const planned = changes.reply.plan.operations
    .filter((op) => op.operationKind === "event_xml")
    .flatMap((op) => op.eventPaths)
    .sort((a, b) => a.localeCompare(b));
  const replaceable = changes.reply.plan.leftBehind.find((item) => item.canReplace);
  if (!replaceable) throw new Error("the scenario pair no longer has an object the user can bring");
  const excludedEvent = planned[0];

  const recordings = {
    paths: { target: `${SHOWN}/target`, donor: `${SHOWN}/donor`, bareDonor: `${SHOWN}/bare/donor`, output: `${SHOWN}/output` },
    analyze: {
      target: job(["analyze", target, "--label", "target"], "inventory", "target", target, ["analysis"]),
      donor: job(["analyze", donor, "--label", "donor"], "inventory", "donor", donor, ["analysis"]),
      bareDonor: job(["analyze", join(bare, "donor"), "--label", "donor"], "inventory", "donor", join(bare, "donor"), ["analysis"]),
    },
    compare: job(["compare", target, donor], "comparison", "compare", target, []),
    plans: {
      changes,
      aggressive: plan("aggressive", { mode: "all" }),
      excluded: plan("changes", { mode: "all", excludedEventPaths: [excludedEvent] }),
      replace: plan("changes", { mode: "all", replacePaths: [replaceable.relativePath] }),
      nothing: plan("changes", { mode: "all", leaveOut: ALL_KINDS }),
    },
    choices: { excludedEvent, replacePath: replaceable.relativePath },
    apply: {
      copy: job(
        ["apply", target, donor, "--mode", "copy", "--output", output, "--scope", "changes"],
        "result",
        "apply",
        output,
        ["analysis", "plan", "apply"],
      ),
      direct: job(
        ["apply", join(direct, "target"), join(direct, "donor"), "--mode", "direct", "--scope", "changes"],
        "result",
        "apply",
        join(direct, "target"),
        ["analysis", "plan", "apply"],
      ),
    },
  };
  const file = join(root, "frontend/tests/browser/recordings/migration.json");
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
