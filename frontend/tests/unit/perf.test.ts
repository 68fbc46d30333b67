import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { isPerfLoggingEnabled, markRendererPerf, measureRendererPerf } from "../../src/perf/marks";

beforeEach(() => {
  localStorage.clear();
  performance.clearMarks();
  performance.clearMeasures();
  delete (window as { __RODUZE_RENDERER_PERF__?: unknown }).__RODUZE_RENDERER_PERF__;
});
afterEach(() => vi.restoreAllMocks());

function boot() {
  markRendererPerf("app-content-mounted");
  markRendererPerf("app-first-frame");
  return measureRendererPerf("app-first-frame", "app-content-mounted", "app-first-frame");
}

describe("boot marks", () => {
  it("writes three console lines in order when logging is on", () => {
    localStorage.setItem("roduze-perf-logs", "1");
    const info = vi.spyOn(console, "info").mockImplementation(() => undefined);
    const entry = boot();
    expect(entry?.entryType).toBe("measure");
    expect(info.mock.calls.map((call) => call[0])).toEqual([
      "[perf][renderer] app-content-mounted",
      "[perf][renderer] app-first-frame",
      expect.stringMatching(/^\[perf\]\[renderer\] app-first-frame: \d+\.\dms$/),
    ]);
  });

  it.each([["true"], ["01"], [null]])(
    "keeps the marks, measure and records but logs nothing with %j stored",
    (stored) => {
      if (stored !== null) localStorage.setItem("roduze-perf-logs", stored);
      const info = vi.spyOn(console, "info").mockImplementation(() => undefined);
      expect(boot()?.name).toBe("roduze:app-first-frame");
      expect(info).not.toHaveBeenCalled();
      expect(performance.getEntriesByType("mark").map((m) => m.name)).toEqual([
        "roduze:app-content-mounted",
        "roduze:app-first-frame",
      ]);
      const records = (window as unknown as { __RODUZE_RENDERER_PERF__: { name: string }[] }).__RODUZE_RENDERER_PERF__;
      expect(records.map((r) => r.name)).toEqual(["app-content-mounted", "app-first-frame"]);
    },
  );

  it("treats storage that throws as logging off, and a missing start mark as no measure", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("denied");
    });
    expect(isPerfLoggingEnabled()).toBe(false);
    expect(measureRendererPerf("x", "never-marked", "never-either")).toBeNull();
  });
});
