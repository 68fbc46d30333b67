import { describe, expect, it } from "vitest";
import {
  CANCELLED,
  initialPageState,
  pageGates,
  pageReducer,
  type PageAction,
  type PageState,
} from "../../src/migration/pageState";
import { composeSelection } from "../../src/migration/rules";
import { startOperation, type OperationProgress, type ProgressLabels } from "../../src/progress/model";
import type {
  ApplyResult,
  EventSelection,
  LeftBehindItem,
  MigrationPlan,
  PlanOperation,
  ProjectComparison,
  ProjectInventory,
} from "../../src/types/records";

const labels = new Proxy({}, { get: (_target, key) => String(key) }) as ProgressLabels;
const progressOf = (operation: "load" | "analyze" | "apply" | "check", rereadTarget = false): OperationProgress =>
  startOperation(operation, labels, "copy", () => 1000, { rereadTarget });

const inventory = (label: string, withBaseline = true): ProjectInventory =>
  ({ label, projectPath: `/p/${label}`, baseline: withBaseline ? { timeMs: 5 } : null }) as unknown as ProjectInventory;
const leftBehind = (relativePath: string, canReplace: boolean): LeftBehindItem => ({
  kind: "audio",
  name: relativePath,
  relativePath,
  reason: "exists",
  detail: [],
  canReplace,
});
const plan = (id: string, operations: number, left: LeftBehindItem[] = [], eventPaths: string[] = []): MigrationPlan =>
  ({
    id,
    summary: { operations },
    operations: [
      { id: "o", operationKind: "event_xml", destinationRelativePath: "Metadata/Event/e.xml", eventPaths },
    ] as PlanOperation[],
    leftBehind: left,
  }) as unknown as MigrationPlan;
const result = (applyMode: "copy" | "direct"): ApplyResult =>
  ({ applyMode, appliedProjectPath: "/out", planSummary: { operations: 1 } }) as unknown as ApplyResult;
const comparison = { events: [] } as unknown as ProjectComparison;
const selection: EventSelection = { mode: "all", excludedEventPaths: ["event:/b"], replacePaths: [] };

const run = (state: PageState, actions: readonly PageAction[]) => actions.reduce(pageReducer, state);

// Two projects typed and loaded, an output folder chosen: the page just before its first analyse.
const loaded = run(initialPageState("advanced"), [
  { type: "path", field: "target", value: "/p/target" },
  { type: "path", field: "donor", value: "/p/donor" },
  { type: "path", field: "output", value: "/out" },
  { type: "loadStarted", progress: progressOf("load") },
  { type: "targetLoaded", inventory: inventory("target") },
  { type: "donorLoaded", inventory: inventory("donor") },
]);
// The same page with a plan of one operation made for `selection`.
const planned = run(loaded, [
  { type: "analyzeStarted", progress: progressOf("analyze") },
  { type: "compared", comparison },
  { type: "planning" },
  {
    type: "planned",
    plan: plan("p1", 1, [leftBehind("a.wav", true), leftBehind("b.wav", false)], ["event:/a"]),
    selection,
  },
]);
const appliedDirect = run(planned, [
  { type: "applyMode", mode: "direct" },
  { type: "applyStarted", progress: progressOf("apply") },
  { type: "applied", result: result("direct"), allCame: false },
]);

/** The gates as the page works them out, with the selection the plan was made for. */
const gatesOf = (state: PageState, current: EventSelection = selection) => pageGates(state, current, true, undefined);

interface Case {
  name: string;
  from: PageState;
  actions: PageAction[];
  expect: (state: PageState) => void;
}

const cases: Case[] = [
  {
    name: "load: typing a project path forgets the loaded projects, the plan, the result and the error",
    from: run(appliedDirect, [{ type: "failed", message: "old" }]),
    actions: [{ type: "path", field: "donor", value: "/p/other" }],
    expect: (s) => {
      expect(s.donorPath).toBe("/p/other");
      expect(s.targetPath).toBe("/p/target");
      expect([s.targetInventory, s.donorInventory, s.plan, s.applyResult, s.progress]).toEqual([
        undefined,
        undefined,
        undefined,
        undefined,
        undefined,
      ]);
      expect(s.error).toBe("");
      expect(s.targetChanged).toBe(false);
      expect(s.eventChoices).toEqual([]);
    },
  },
  {
    name: "load: typing the output folder keeps the projects and the plan",
    from: planned,
    actions: [{ type: "path", field: "output", value: "/elsewhere" }],
    expect: (s) => {
      expect(s.outputPath).toBe("/elsewhere");
      expect(s.targetInventory).toBe(planned.targetInventory);
      expect(s.plan).toBe(planned.plan);
    },
  },
  {
    name: "load: starting clears the old error and projects and shows the load's progress",
    from: run(planned, [{ type: "failed", message: "old" }]),
    actions: [{ type: "loadStarted", progress: progressOf("load") }],
    expect: (s) => {
      expect(s.error).toBe("");
      expect(s.targetInventory).toBeUndefined();
      expect(s.plan).toBeUndefined();
      expect(s.progress?.operation).toBe("load");
      expect(s.progress?.outcome).toBeUndefined();
    },
  },
  {
    name: "load: the donor's arrival sets the scope back to changes and finishes the load",
    from: run(loaded, [
      { type: "scope", scope: "aggressive" },
      { type: "loadStarted", progress: progressOf("load") },
      { type: "targetLoaded", inventory: inventory("target") },
    ]),
    actions: [{ type: "donorLoaded", inventory: inventory("donor") }],
    expect: (s) => {
      expect(s.chosenScope).toBe("changes");
      expect(s.donorInventory?.label).toBe("donor");
      expect(s.progress?.outcome).toBe("done");
      expect(gatesOf(s).bothLoaded).toBe(true);
    },
  },
  {
    name: "analyse: starting drops the comparison, the plan and the result but keeps the projects",
    from: run(planned, [{ type: "applied", result: result("copy"), allCame: true }]),
    actions: [{ type: "analyzeStarted", progress: progressOf("analyze") }],
    expect: (s) => {
      expect([s.comparison, s.plan, s.applyResult]).toEqual([undefined, undefined, undefined]);
      expect(s.targetInventory).toBeDefined();
      expect(s.donorInventory).toBeDefined();
      expect(s.progress?.operation).toBe("analyze");
    },
  },
  {
    name: "analyse: the comparison is kept for the plan's details",
    from: run(loaded, [{ type: "analyzeStarted", progress: progressOf("analyze") }]),
    actions: [{ type: "compared", comparison }],
    expect: (s) => expect(s.comparison).toBe(comparison),
  },
  {
    name: "plan: the plan is shown with its events to choose, finished, and not stale for its own selection",
    from: planned,
    actions: [],
    expect: (s) => {
      expect(s.plan?.id).toBe("p1");
      expect(s.eventChoices).toEqual(["event:/a", "event:/b"]);
      expect(s.progress?.outcome).toBe("done");
      expect(gatesOf(s).stale).toBe(false);
      expect(gatesOf(s).canApply).toBe(true);
    },
  },
  {
    name: "plan: a replaceable file is remembered after a new plan no longer lists it",
    from: planned,
    actions: [{ type: "planned", plan: plan("p2", 1, [leftBehind("c.wav", true)]), selection }],
    expect: (s) => expect([...s.replaceableItems.keys()].sort()).toEqual(["a.wav", "c.wav"]),
  },
  {
    name: "plan: a changed choice of events makes the plan stale and shuts the apply",
    from: planned,
    actions: [{ type: "toggleEvent", path: "event:/a" }],
    expect: (s) => {
      const current = composeSelection({ mode: "all" }, s.excludedEventPaths, s.leaveOut, s.replacePaths, "changes");
      expect(s.excludedEventPaths).toEqual(["event:/a"]);
      expect(gatesOf(s, current).stale).toBe(true);
      expect(gatesOf(s, current).canApply).toBe(false);
    },
  },
  {
    name: "plan: a plan with nothing to write cannot be applied",
    from: loaded,
    actions: [{ type: "planned", plan: plan("p0", 0), selection }],
    expect: (s) => expect(gatesOf(s).canApply).toBe(false),
  },
  {
    name: "apply copy: the result is shown and the new project is still the one loaded",
    from: planned,
    actions: [
      { type: "applyStarted", progress: progressOf("apply") },
      { type: "applied", result: result("copy"), allCame: true },
    ],
    expect: (s) => {
      expect(s.applyResult?.applyMode).toBe("copy");
      expect(s.allCame).toBe(true);
      expect(s.targetChanged).toBe(false);
      expect(s.progress?.outcome).toBe("done");
      expect(gatesOf(s).planApplied).toBe(false);
    },
  },
  {
    name: "apply direct: the result is shown and the new project is marked as rewritten",
    from: planned,
    actions: [
      { type: "applyMode", mode: "direct" },
      { type: "applyStarted", progress: progressOf("apply") },
      { type: "applied", result: result("direct"), allCame: false },
    ],
    expect: (s) => {
      expect(s.applyResult?.applyMode).toBe("direct");
      expect(s.targetChanged).toBe(true);
      expect(s.progress?.outcome).toBe("done");
    },
  },
  {
    name: "stale plan after direct apply: the plan on screen can no longer be applied",
    from: appliedDirect,
    actions: [],
    expect: (s) => {
      expect(gatesOf(s).planApplied).toBe(true);
      expect(gatesOf(s).stale).toBe(false);
      expect(gatesOf(s).canApply).toBe(false);
      expect(gatesOf(s).canAnalyze).toBe(true);
    },
  },
  {
    name: "stale plan after direct apply: the next analyse reads the new project again and clears the mark",
    from: appliedDirect,
    actions: [
      { type: "analyzeStarted", progress: progressOf("analyze", true) },
      { type: "targetReread", inventory: inventory("target-after") },
    ],
    expect: (s) => {
      expect(s.targetInventory?.label).toBe("target-after");
      expect(s.targetChanged).toBe(false);
      expect(s.applyResult).toBeUndefined();
      expect(s.progress?.parts.find((p) => p.key === "compare")?.status).toBe("running");
    },
  },
  {
    name: "stale plan after direct apply: a new plan can be applied again",
    from: appliedDirect,
    actions: [
      { type: "analyzeStarted", progress: progressOf("analyze", true) },
      { type: "targetReread", inventory: inventory("target-after") },
      { type: "planned", plan: plan("p3", 2), selection },
    ],
    expect: (s) => {
      expect(gatesOf(s).planApplied).toBe(false);
      expect(gatesOf(s).canApply).toBe(true);
    },
  },
  {
    name: "errors: a failure shows its message and ends the progress in error",
    from: run(loaded, [{ type: "analyzeStarted", progress: progressOf("analyze") }]),
    actions: [{ type: "failed", message: "Plano falhou" }],
    expect: (s) => {
      expect(s.error).toBe("Plano falhou");
      expect(s.progress?.outcome).toBe("error");
    },
  },
  {
    name: "errors: an apply refused before it starts shows why and keeps the plan",
    from: planned,
    actions: [{ type: "refused", message: "need output" }],
    expect: (s) => {
      expect(s.error).toBe("need output");
      expect(s.plan).toBe(planned.plan);
      expect(s.progress).toBe(planned.progress);
    },
  },
  {
    name: "cancel: the engine's cancel word ends the progress as cancelled and shows no message",
    from: run(planned, [{ type: "applyStarted", progress: progressOf("apply") }]),
    actions: [{ type: "failed", message: ` ${CANCELLED}\n` }],
    expect: (s) => {
      expect(s.error).toBe("");
      expect(s.progress?.outcome).toBe("cancelled");
    },
  },
  {
    name: "scope: another scope throws the plan away and keeps the projects",
    from: planned,
    actions: [{ type: "scope", scope: "aggressive" }],
    expect: (s) => {
      expect(s.chosenScope).toBe("aggressive");
      expect(s.plan).toBeUndefined();
      expect(s.eventChoices).toEqual([]);
      expect(s.donorInventory).toBeDefined();
    },
  },
  {
    name: "scope: a group of kinds is left out and brought back as one",
    from: planned,
    actions: [
      { type: "toggleKinds", kinds: ["audio", "objects"] },
      { type: "toggleKinds", kinds: ["x"] },
      { type: "toggleKinds", kinds: ["objects"] },
    ],
    expect: (s) => {
      expect(s.leaveOut).toEqual(["audio", "x"]);
      expect(s.plan).toBeUndefined();
    },
  },
  {
    name: "result: a new result forgets the studio answers of the old one",
    from: run(appliedDirect, [
      { type: "studioInfo", info: { version: "2.02" } as never },
      { type: "checked", report: { ok: true } as never },
    ]),
    actions: [{ type: "resultChanged" }],
    expect: (s) => expect([s.studioInfo, s.studioCheck]).toEqual([undefined, undefined]),
  },
];

describe("pageReducer", () => {
  it.each(cases)("$name", ({ from, actions, expect: check }) => {
    check(run(from, actions));
  });
});

describe("pageGates", () => {
  it.each([
    { name: "nothing can start while a step runs", action: { type: "busy", flag: "checking", on: true } as PageAction },
    { name: "a copy needs its output folder", action: { type: "path", field: "output", value: " " } as PageAction },
  ])("$name", ({ action }) => {
    const gates = gatesOf(run(planned, [action]));
    expect(gates.canApply).toBe(false);
    expect(gates.canMigrate).toBe(false);
  });

  it("loads only once both project folders are typed", () => {
    const onlyTarget = run(initialPageState("simple"), [{ type: "path", field: "target", value: "/p/target" }]);
    expect(gatesOf(onlyTarget).canLoad).toBe(false);
    expect(gatesOf(run(onlyTarget, [{ type: "path", field: "donor", value: "/p/donor" }])).canLoad).toBe(true);
  });

  it("migrates in one step only from a donor with a baseline and without a guard's objection", () => {
    expect(gatesOf(loaded).canMigrate).toBe(true);
    expect(pageGates(loaded, selection, true, "fmodMigration.guard.sameFolder").canMigrate).toBe(false);
    const noBaseline = run(loaded, [{ type: "donorLoaded", inventory: inventory("donor", false) }]);
    expect(gatesOf(noBaseline).canMigrate).toBe(false);
  });
});
