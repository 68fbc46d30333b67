import { describe, expect, it } from "vitest";
import {
  buildApplyPayload,
  eventChoicesAfterPlan,
  fmodVersionOf,
  guardMessageKey,
  isAllCame,
  isSameOrInside,
  isStale,
  planCounts,
  plannedEventPaths,
  readStoredMode,
  replyPayload,
  sameFolder,
  selectionSignature,
  storeMode,
  toggleListItem,
} from "../../src/migration/rules";
import type { MigrationPlan, PlanOperation } from "../../src/types/records";

const op = (operationKind: string, destinationRelativePath: string, eventPaths: string[]): PlanOperation =>
  ({
    id: destinationRelativePath,
    operationKind,
    destinationRelativePath,
    eventPaths,
    sourceKind: "donor_event_xml",
  }) as PlanOperation;
const planWith = (operations: PlanOperation[], id = "fmod-plan-1"): MigrationPlan =>
  ({ id, operations }) as unknown as MigrationPlan;

describe("selectionSignature", () => {
  it("depends only on the excluded and replace lists, in any order", () => {
    const a = selectionSignature({ mode: "all", excludedEventPaths: ["b", "a"], replacePaths: ["y", "x"] });
    const b = selectionSignature({
      mode: "banks",
      bankIds: ["1"],
      excludedEventPaths: ["a", "b"],
      replacePaths: ["x", "y"],
      leaveOut: ["audio"],
    });
    expect(a).toBe(b);
    expect(a).toBe(
      JSON.stringify([
        ["a", "b"],
        ["x", "y"],
      ]),
    );
  });

  it("treats missing lists as empty and keeps the two lists apart", () => {
    expect(selectionSignature(undefined)).toBe("[[],[]]");
    expect(selectionSignature({ mode: "all" })).toBe(selectionSignature({ excludedEventPaths: [], replacePaths: [] }));
    expect(selectionSignature({ excludedEventPaths: ["x"] })).not.toBe(selectionSignature({ replacePaths: ["x"] }));
  });

  it("sorts by code unit, so upper case comes before lower case", () => {
    expect(selectionSignature({ excludedEventPaths: ["b", "B", "a"] })).toBe(JSON.stringify([["B", "a", "b"], []]));
  });
});

describe("isSameOrInside", () => {
  const CASES: [string, string, boolean][] = [
    ["/home/a/Mods", "/home/a/Mods", true],
    ["/home/a/Mods/", "/home/a/Mods", true],
    ["/home/a//Mods///out", "/home/a/Mods", true],
    ["\\home\\a\\Mods\\out", "/home/a/Mods", true],
    [" /home/a/Mods/out ", "/home/a/Mods/", true],
    ["/home/a/Mods2", "/home/a/Mods", false],
    ["/home/a/mods", "/home/a/Mods", false],
    ["/home/a/mods/out", "/home/a/Mods", false],
    ["/home/a", "/home/a/Mods", false],
    ["", "/home/a", false],
    ["/home/a", "   ", false],
  ];
  it.each(CASES)("%j inside %j is %s", (a, b, expected) => {
    expect(isSameOrInside(a, b)).toBe(expected);
  });

  it("calls two paths the same folder only when each holds the other", () => {
    expect(sameFolder("/m/WT", "/m/WT/")).toBe(true);
    expect(sameFolder("/m/WT", "/m/WT/out")).toBe(false);
    expect(sameFolder("/m/WT", "/m/wt")).toBe(false);
  });
});

describe("guardMessageKey", () => {
  it.each([
    ["/m/WT", "/m/WT/", "", "copy", "fmodMigration.engine.sameProject"],
    ["/m/WT", "/m/Old", "/m/WT/out", "copy", "fmodMigration.engine.outputInsideProject"],
    ["/m/WT", "/m/Old", "/m/Old", "copy", "fmodMigration.engine.outputInsideProject"],
    ["/m/WT", "/m/Old", "/m/WT/out", "direct", undefined],
    ["/m/WT", "/m/Old", "/m/WT2", "copy", undefined],
    ["/m/WT", "/m/Old", "", "copy", undefined],
  ] as const)("target %s, old %s, output %s in %s mode", (target, donor, output, mode, expected) => {
    expect(guardMessageKey(target, donor, output, mode)).toBe(expected);
  });
});

describe("stale rule", () => {
  const plan = planWith([]);
  it("is never stale without a plan", () => {
    expect(isStale(undefined, "", { excludedEventPaths: ["x"] })).toBe(false);
  });
  it("goes stale on a changed choice and back when the choice returns", () => {
    const planned = selectionSignature({ excludedEventPaths: ["a"] });
    let excluded = toggleListItem(["a"], "b");
    expect(isStale(plan, planned, { excludedEventPaths: excluded })).toBe(true);
    excluded = toggleListItem(excluded, "b");
    expect(isStale(plan, planned, { excludedEventPaths: excluded })).toBe(false);
  });
  it("a simple-mode plan is not stale in the advanced flow with nothing chosen", () => {
    expect(
      isStale(plan, selectionSignature({ mode: "all" }), {
        mode: "all",
        excludedEventPaths: [],
        leaveOut: [],
        replacePaths: [],
      }),
    ).toBe(false);
  });
});

describe("buildApplyPayload", () => {
  const base = {
    targetPath: " /m/new ",
    donorPath: " /m/old ",
    outputPath: " /m/out ",
    selection: { mode: "all" },
    planId: "fmod-plan-9",
    scope: "changes",
  };
  it("writes the keys in the engine's order with trimmed paths", () => {
    const payload = buildApplyPayload({ ...base, applyMode: "copy" });
    expect(Object.keys(payload)).toEqual([
      "applyMode",
      "targetProjectPath",
      "donorProjectPath",
      "eventSelection",
      "outputRootPath",
      "planId",
      "scope",
    ]);
    expect(JSON.stringify(payload)).toBe(
      '{"applyMode":"copy","targetProjectPath":"/m/new","donorProjectPath":"/m/old","eventSelection":{"mode":"all"},"outputRootPath":"/m/out","planId":"fmod-plan-9","scope":"changes"}',
    );
  });
  it("leaves the output folder out in direct mode", () => {
    const payload = buildApplyPayload({ ...base, applyMode: "direct" });
    expect(Object.keys(payload)).toEqual([
      "applyMode",
      "targetProjectPath",
      "donorProjectPath",
      "eventSelection",
      "planId",
      "scope",
    ]);
  });
});

describe("plan derived values", () => {
  it("plans event paths of event XML and of user objects written under Metadata/Event only", () => {
    const plan = planWith([
      op("event_xml", "Metadata/Event/{1}.xml", ["b/x", "a/y"]),
      op("user_object", "Metadata/Event/{2}.xml", ["c/created"]),
      op("user_object", "Metadata/EffectPreset/{3}.xml", ["d/not-an-event"]),
      op("direct_asset", "Assets/a.wav", ["e/asset"]),
      op("event_xml", "Metadata/Event/{4}.xml", ["a/y"]),
    ]);
    expect(plannedEventPaths(plan)).toEqual(["a/y", "b/x", "c/created"]);
    expect(eventChoicesAfterPlan(plan, ["z/unticked", "a/y"])).toEqual(["a/y", "b/x", "c/created", "z/unticked"]);
  });

  it("counts the plan line from the summary, missing counts as 0", () => {
    expect(planCounts({ operations: 0 })).toBeUndefined();
    expect(planCounts(undefined)).toBeUndefined();
    expect(
      planCounts({
        operations: 20,
        eventXmlOperations: 5,
        metadataOperations: 3,
        directAssetOperations: 4,
        cachePdcOperations: 2,
        createdEvents: 1,
        bytesToCopy: 1024,
      }),
    ).toEqual({ events: 6, audio: 10, bytes: 1024 });
    expect(planCounts({ operations: 10, eventXmlOperations: 2, userObjectOperations: 3 })).toEqual({
      events: 2,
      audio: 5,
      bytes: 0,
    });
  });

  it("calls an apply complete only for the full changes selection", () => {
    expect(isAllCame("changes", { mode: "all", leaveOut: [], excludedEventPaths: [], replacePaths: ["x"] })).toBe(true);
    expect(isAllCame("changes", null)).toBe(true);
    expect(isAllCame("aggressive", { mode: "all" })).toBe(false);
    expect(isAllCame("changes", { mode: "banks" })).toBe(false);
    expect(isAllCame("changes", { mode: "all", leaveOut: ["objects"] })).toBe(false);
    expect(isAllCame("changes", { mode: "all", excludedEventPaths: ["a"] })).toBe(false);
  });

  it("reads the FMOD version from the Readme line", () => {
    expect(fmodVersionOf("Actual Fmod Studio version: 2.02.23")).toBe("2.02.23");
    expect(fmodVersionOf("Fmod Studio version 2.1")).toBeUndefined();
    expect(fmodVersionOf("")).toBeUndefined();
  });
});

describe("replies and the stored mode", () => {
  it("takes a reply as good only with success and its payload key", () => {
    expect(replyPayload({ success: true, plan: { id: "p" } }, "plan")).toEqual({ ok: true, value: { id: "p" } });
    expect(replyPayload({ success: true }, "plan")).toEqual({ ok: false, error: "" });
    expect(replyPayload({ success: "true", plan: {} }, "plan")).toEqual({ ok: false, error: "" });
    expect(replyPayload({ success: false, error: "FMOD_CANCELLED", plan: {} }, "plan")).toEqual({
      ok: false,
      error: "FMOD_CANCELLED",
    });
    expect(replyPayload(null, "plan")).toEqual({ ok: false, error: "" });
  });

  it("opens the advanced flow only for the exact stored word", () => {
    const store = (value: string | null) => () => ({ getItem: () => value }) as unknown as Storage;
    expect(readStoredMode(store("advanced"))).toBe("advanced");
    for (const other of ["Advanced", "1", "", null]) expect(readStoredMode(store(other))).toBe("simple");
    expect(
      readStoredMode(() => {
        throw new Error("denied");
      }),
    ).toBe("simple");
    const written: string[] = [];
    storeMode("advanced", () => ({ setItem: (_k: string, v: string) => written.push(v) }) as unknown as Storage);
    expect(written).toEqual(["advanced"]);
    expect(() =>
      storeMode(
        "simple",
        () =>
          ({
            setItem: () => {
              throw new Error("full");
            },
          }) as unknown as Storage,
      ),
    ).not.toThrow();
  });
});
