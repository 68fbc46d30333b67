import { describe, expect, it } from "vitest";
import {
  applyProgressEvent,
  canCancel,
  finishOperation,
  formatElapsed,
  operationPercent,
  partFraction,
  setPartStatus,
  startOperation,
  translatePhase,
  type OperationProgress,
  type ProgressLabels,
} from "../../src/progress/model";
import type { ProgressRecord } from "../../src/types/records";

const labels = new Proxy({}, { get: (_t, name) => String(name) }) as ProgressLabels;
let clock = 1000;
const now = () => clock;

function fold(progress: OperationProgress | undefined, ...records: Partial<ProgressRecord>[]) {
  return records.reduce<OperationProgress | undefined>(
    (p, r) => applyProgressEvent(p, { phase: "", ...r }, now),
    progress,
  );
}
const part = (p: OperationProgress | undefined, key: string) => p!.parts.find((x) => x.key === key)!;

describe("operation parts", () => {
  it("weights each operation's parts, leaving the copy out of a direct apply", () => {
    const parts = (p: OperationProgress) => p.parts.map((x) => [x.key, x.weight]);
    expect(parts(startOperation("load", labels, undefined, now))).toEqual([
      ["target", 50],
      ["donor", 50],
    ]);
    expect(parts(startOperation("apply", labels, "direct", now)).map(([k]) => k)).toEqual([
      "target-analysis",
      "donor-analysis",
      "plan",
      "apply-files",
      "validate-output",
    ]);
    expect(startOperation("apply", labels, "direct", now).parts.at(-1)!.label).toBe("validateDirect");
  });
});

describe("load", () => {
  it("is 38 percent half way through the target's reference stage", () => {
    const p = fold(startOperation("load", labels, undefined, now), {
      workflow: "analysis",
      label: "target",
      stageKey: "refs",
      current: 50,
      total: 100,
    });
    expect(partFraction(part(p, "target"))).toBeCloseTo(0.755, 10);
    expect(operationPercent(p!)).toBe(38);
  });

  it("closes the target part on its last reference record, or when the donor starts", () => {
    const start = startOperation("load", labels, undefined, now);
    const finished = fold(start, { workflow: "analysis", label: "target", stageKey: "refs", current: 7, total: 7 });
    expect(part(finished, "target").status).toBe("done");
    const noRefs = fold(start, {
      workflow: "analysis",
      label: "target",
      stageKey: "events",
      current: 3,
      total: 3,
      done: true,
    });
    expect(part(noRefs, "target").status).toBe("running");
    const donorStarted = fold(noRefs, {
      workflow: "analysis",
      label: "donor",
      stageKey: "folders",
      current: 0,
      total: 4,
    });
    expect(part(donorStarted, "target").status).toBe("done");
    expect(part(donorStarted, "target").step).toBeUndefined();
  });

  it("gives an unknown stage no fraction", () => {
    const p = fold(startOperation("load", labels, undefined, now), {
      workflow: "analysis",
      label: "target",
      stageKey: "mystery",
      current: 1,
      total: 2,
    });
    expect(partFraction(part(p, "target"))).toBe(0);
  });
});

describe("analyze", () => {
  it("is 67 percent half way through plan-compare with the comparison done", () => {
    let p = setPartStatus(startOperation("analyze", labels, undefined, now), "compare", "running", now);
    p = fold(p, { workflow: "plan", stageKey: "plan-compare", current: 5, total: 10 });
    expect(part(p, "compare").status).toBe("done");
    expect(partFraction(part(p, "plan"))).toBeCloseTo(0.65, 10);
    expect(operationPercent(p!)).toBe(67);
  });

  it("reads a changed new project again as its first part, moved by that project's analysis records", () => {
    const plain = startOperation("analyze", labels, undefined, now);
    expect(fold(plain, { workflow: "analysis", label: "target", stageKey: "refs", current: 1, total: 2 })).toBe(plain);
    const reread = startOperation("analyze", labels, undefined, now, { rereadTarget: true });
    expect(reread.parts.map((x) => [x.key, x.label, x.weight])).toEqual([
      ["target-analysis", "targetAnalysis", 50],
      ["compare", "compare", 5],
      ["plan", "plan", 45],
    ]);
    // Half way through the reference stage: (1+25+1+20+1+2+1 + 49 x 0.5) / 100 of the first half.
    const moved = fold(reread, { workflow: "analysis", label: "target", stageKey: "refs", current: 50, total: 100 });
    expect(part(moved, "target-analysis").status).toBe("running");
    expect(operationPercent(moved!)).toBe(38);
    expect(fold(reread, { workflow: "analysis", label: "donor", stageKey: "refs", current: 50, total: 100 })).toBe(
      reread,
    );
  });

  it("gives a plan record without a known stage no fraction", () => {
    const p = fold(startOperation("analyze", labels, undefined, now), {
      workflow: "plan",
      stageKey: "other",
      current: 5,
      total: 10,
    });
    expect(partFraction(part(p, "plan"))).toBe(0);
  });
});

describe("apply", () => {
  const done = (stageKey: string): Partial<ProgressRecord> => ({
    workflow: "apply",
    stageKey,
    current: 1,
    total: 1,
    done: true,
  });

  it("is 56 percent in a direct apply with its files half applied", () => {
    const p = fold(
      startOperation("apply", labels, "direct", now),
      done("target-analysis"),
      done("donor-analysis"),
      done("plan"),
      { workflow: "apply", stageKey: "apply-files", current: 11, total: 22 },
    );
    expect(operationPercent(p!)).toBe(56);
  });

  it("offers Cancel in a direct apply only until its files start, and in a copy apply until the end", () => {
    let direct = fold(startOperation("apply", labels, "direct", now), done("target-analysis"), done("donor-analysis"));
    expect(canCancel(direct)).toBe(true);
    direct = fold(direct, { workflow: "apply", stageKey: "apply-files", current: 0, total: 3 });
    expect(canCancel(direct)).toBe(false);
    const copy = fold(startOperation("apply", labels, "copy", now), {
      workflow: "apply",
      stageKey: "validate-output",
      current: 1,
      total: 3,
    });
    expect(canCancel(copy)).toBe(true);
    expect(canCancel(finishOperation(copy, "error", now))).toBe(false);
    expect(canCancel(undefined)).toBe(false);
  });

  it("fills the first half of validate-output from the output's analysis and the second from its counts", () => {
    let p = fold(startOperation("apply", labels, "copy", now), {
      workflow: "analysis",
      label: "output",
      stageKey: "events",
      current: 5,
      total: 5,
      done: true,
    });
    expect(partFraction(part(p, "validate-output"))).toBeCloseTo(0.255, 10);
    p = fold(p, { workflow: "apply", stageKey: "validate-output", current: 1, total: 4 });
    expect(partFraction(part(p, "validate-output"))).toBeCloseTo(0.5 + 0.5 / 4, 10);
  });

  it("ignores plan records during an apply and records for parts it does not have", () => {
    const start = startOperation("apply", labels, "direct", now);
    expect(fold(start, { workflow: "plan", stageKey: "plan-compare", current: 1, total: 2 })).toBe(start);
    expect(fold(start, { workflow: "apply", stageKey: "copy-target", current: 1, total: 2 })).toBe(start);
  });

  it("never shows 100 before the outcome, and 100 once done", () => {
    const all = fold(
      startOperation("apply", labels, "copy", now),
      ...["target-analysis", "donor-analysis", "plan", "copy-target", "apply-files", "validate-output"].map(done),
    );
    expect(all!.parts.every((x) => x.status === "done")).toBe(true);
    expect(operationPercent(all!)).toBe(99);
    expect(operationPercent(finishOperation(all, "done", now)!)).toBe(100);
  });
});

describe("finishing", () => {
  it("keeps a finished progress as it is and leaves running parts running on error", () => {
    clock = 5000;
    const p = fold(startOperation("load", labels, undefined, now), {
      workflow: "analysis",
      label: "target",
      stageKey: "banks",
      current: 1,
      total: 2,
    });
    const failed = finishOperation(p, "error", () => 9000)!;
    expect(failed.outcome).toBe("error");
    expect(failed.finishedAt).toBe(9000);
    expect(part(failed, "target").status).toBe("running");
    expect(fold(failed, { workflow: "analysis", label: "donor", stageKey: "refs", current: 1, total: 1 })).toBe(failed);
    expect(applyProgressEvent(undefined, { phase: "x" })).toBeUndefined();
    const finished = finishOperation(p, "done", () => 9500)!;
    expect(finished.parts.map((x) => [x.status, x.finishedAt])).toEqual([
      ["done", 9500],
      ["done", 9500],
    ]);
  });
});

describe("formatElapsed", () => {
  it.each([
    [0, "0s"],
    [59499, "59s"],
    [59500, "1:00"],
    [61000, "1:01"],
    [3600000, "60:00"],
    [-5000, "0s"],
  ])("%d ms is %s", (ms, text) => {
    expect(formatElapsed(ms)).toBe(text);
  });
});

describe("translatePhase", () => {
  it("translates known phase texts exactly and passes others through", () => {
    const t = (key: string) => `<${key}>`;
    expect(translatePhase(t, "Lendo assets")).toBe("<fmodMigration.phase.assets>");
    expect(translatePhase(t, "lendo assets")).toBe("lendo assets");
    expect(translatePhase(t, "constructor")).toBe("constructor");
  });
});
