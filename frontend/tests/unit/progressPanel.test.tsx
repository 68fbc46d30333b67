import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { lookup } from "../../src/i18n/dictionary";
import { LOCALE_LOADERS } from "../../src/i18n/dictionary";
import {
  applyProgressEvent,
  finishOperation,
  setPartStatus,
  startOperation,
  type ProgressLabels,
} from "../../src/progress/model";
import { ProgressPanel } from "../../src/progress/ProgressPanel";

afterEach(cleanup);
const en = await LOCALE_LOADERS.en();
const t = (key: string, params?: Record<string, unknown>) => lookup(en, key, params);
const labels = new Proxy({}, { get: (_t, name) => `part ${String(name)}` }) as ProgressLabels;

describe("ProgressPanel", () => {
  it("shows the running step with its translated phase and counts, and Cancel", () => {
    const onCancel = vi.fn();
    const progress = applyProgressEvent(
      startOperation("load", labels, undefined, () => 0),
      {
        workflow: "analysis",
        label: "target",
        stageKey: "event-index",
        phase: "Lendo indice de eventos",
        current: 1200,
        total: 4200,
      },
      () => 0,
    )!;
    const { container } = render(<ProgressPanel progress={progress} language="en" t={t} onCancel={onCancel} />);
    expect(container.querySelector(".qv-mig-progress")!.className).toBe("qv-mig-progress is-running");
    expect(screen.getByText("Loading projects")).toBeTruthy();
    expect(screen.getByText("Reading event index")).toBeTruthy();
    expect(screen.getByText("1,200 / 4,200")).toBeTruthy();
    screen.getByRole("button", { name: "Cancel" }).click();
    expect(onCancel).toHaveBeenCalledTimes(1);
  });

  it("keeps the title, the bar and the parts of a failed operation, the running part shown as stopped", () => {
    let progress = applyProgressEvent(
      startOperation("load", labels, undefined, () => 0),
      {
        workflow: "analysis",
        label: "target",
        stageKey: "refs",
        phase: "x",
        current: 50,
        total: 100,
      },
      () => 0,
    );
    progress = finishOperation(progress, "error", () => 1000)!;
    const { container } = render(<ProgressPanel progress={progress!} language="en" t={t} onCancel={() => undefined} />);
    expect(screen.getByText("Loading projects")).toBeTruthy();
    expect(container.querySelector("[role=progressbar]")!.getAttribute("aria-valuenow")).toBe("38");
    expect([...container.querySelectorAll(".qv-mig-progress__parts li")].map((li) => li.className)).toEqual([
      "is-stopped",
      "is-pending",
    ]);
    expect(screen.queryByRole("button")).toBeNull();
  });

  it("shows a check as its title, time and Cancel, and a done operation as its duration alone", () => {
    const check = setPartStatus(
      startOperation("check", labels, undefined, () => Date.now()),
      "studio",
      "running",
    )!;
    const first = render(<ProgressPanel progress={check} language="en" t={t} onCancel={() => undefined} />);
    expect(first.container.querySelector(".qv-mig-progress__percent")).toBeNull();
    expect(first.container.querySelector(".qv-mig-progress__bar")).toBeNull();
    expect(screen.getByText("Checking in FMOD Studio")).toBeTruthy();
    cleanup();
    const done = finishOperation(
      startOperation("apply", labels, "copy", () => 0),
      "done",
      () => 61000,
    )!;
    const second = render(<ProgressPanel progress={done} language="en" t={t} onCancel={() => undefined} />);
    expect(second.container.querySelector(".qv-mig-progress__title")!.textContent).toBe("Done in 1:01");
    expect(second.container.querySelector(".qv-mig-progress__parts")).toBeNull();
  });
});
