import { act, cleanup, render, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { LOCALE_LOADERS, lookup } from "../../src/i18n/dictionary";
import { useEventSelection } from "../../src/migration/eventSelection";
import { LeftBehindList } from "../../src/migration/LeftBehindList";
import { ResultSection, studioOutcome } from "../../src/migration/ResultSection";
import type { ApplyResult, LeftBehindItem, ProjectInventory } from "../../src/types/records";

afterEach(cleanup);
const en = await LOCALE_LOADERS.en();
const t = (key: string, params?: Record<string, unknown>) => lookup(en, key, params);

function result(validation: Partial<ApplyResult["validation"]>, extra: Partial<ApplyResult> = {}): ApplyResult {
  return {
    appliedProjectPath: "/out/copy",
    applyMode: "copy",
    manifestPath: "/out/copy/manifest.json",
    planSummary: { destinationConflicts: 0 },
    leftBehind: [],
    validation: {
      eventSurfaceUnchanged: true,
      transplantedEventsWithMissingReferences: [],
      transplantedEventCount: 0,
      transplantedEventsExactMatch: 0,
      ...validation,
    },
    ...extra,
  } as unknown as ApplyResult;
}

function draw(applyResult: ApplyResult, allCame = true, simple = false) {
  const { container } = render(
    <ResultSection
      applyResult={applyResult}
      allCame={allCame}
      checking={false}
      checkDisabled={false}
      simple={simple}
      onOpenPath={() => undefined}
      onCheck={() => undefined}
      language="en"
      t={t}
    />,
  );
  const section = container.querySelector('[data-testid="result"]')!;
  const shown = (id: string) => section.querySelector(`[data-testid="${id}"]`)?.textContent?.trim() ?? null;
  return { section, shown };
}

const VCA: LeftBehindItem = {
  kind: "VCA",
  name: "SFX VCA",
  relativePath: "Metadata/VCA/{1}.xml",
  reason: "kept_new",
  detail: [],
  canReplace: true,
};

describe("ResultSection validation", () => {
  it("calls a clean result all good, also with no transplanted event", () => {
    for (const count of [0, 7]) {
      const { section, shown } = draw(result({ transplantedEventCount: count, transplantedEventsExactMatch: count }));
      expect(section.classList.contains("is-warning")).toBe(false);
      expect(shown("all-good")).toBe(`All good: the ${count} migrated events came out as planned.`);
      expect(shown("all-came")).toBe("Everything you changed came along.");
      cleanup();
    }
  });

  it.each([
    [
      "one event differs from the plan",
      { transplantedEventCount: 3, transplantedEventsExactMatch: 2 },
      "some-different",
      "1 migrated events differ from the plan. The manifest lists them.",
    ],
    [
      "the event list changed",
      { eventSurfaceUnchanged: false },
      "surface-changed",
      "The result's list of events differs from the new project's.",
    ],
    [
      "events point to missing objects",
      { transplantedEventsWithMissingReferences: ["a", "b"] },
      "missing-references",
      "2 transplanted events point to objects missing from the result. Open the project in FMOD Studio and check them before using it.",
    ],
    [
      "a metadata file is broken",
      { malformedMetadataFiles: ["Metadata/Event/{e}.xml"] },
      "malformed-files",
      "1 metadata files of the result are not valid XML (cut or damaged). FMOD Studio will not open the project until they are fixed; the manifest lists them.",
    ],
    [
      "a written file points to a missing object",
      { danglingReferences: [{ file: "Metadata/AudioFile/{a}.xml", relationship: "masterAssetFolder", id: "{m}" }] },
      "dangling-references",
      "1 references in the written files point to objects that do not exist in the result. FMOD Studio would report them as missing; the manifest lists them.",
    ],
    [
      "a brought audio file has no sound",
      { missingAssetFiles: ["Assets/sfx/a.wav", "Assets/sfx/b.wav"] },
      "missing-assets",
      "2 audio files that came along name a sound that is not in the result. The manifest lists them.",
    ],
  ])("warns when %s", (_name, validation, id, text) => {
    const { section, shown } = draw(result(validation));
    expect(section.classList.contains("is-warning")).toBe(true);
    expect(shown("all-good")).toBeNull();
    expect(shown(id)).toBe(text);
  });

  it("says everything came only with nothing left behind, no conflict and the full selection", () => {
    expect(draw(result({}, { leftBehind: [VCA] })).shown("all-came")).toBeNull();
    cleanup();
    expect(draw(result({}, { planSummary: { destinationConflicts: 1 } } as never)).shown("all-came")).toBeNull();
    cleanup();
    expect(draw(result({}), false).shown("all-came")).toBeNull();
  });

  it("shows the backup folder and the project button of a direct apply", () => {
    const { section } = draw(
      result({}, { applyMode: "direct", appliedProjectPath: "/p/new", backupRootPath: "/p/new/backups/1" }),
    );
    expect(section.querySelector('[data-action="open-output"]')!.textContent).toBe("Open project");
    expect(section.querySelector('[data-testid="result-paths"]')!.textContent).toBe(
      "/p/newBackup folder: /p/new/backups/1",
    );
  });

  it("gives the advanced-mode hint to replaceable items only in the simple mode", () => {
    expect(draw(result({}, { leftBehind: [VCA] }), true, true).section.querySelectorAll(".qv-mig-hint")).toHaveLength(
      1,
    );
    cleanup();
    expect(draw(result({}, { leftBehind: [VCA] }), true, false).section.querySelectorAll(".qv-mig-hint")).toHaveLength(
      0,
    );
  });
});

describe("studioOutcome", () => {
  const counts = (notFound: number, noAudio: number, missingAsset: number) => ({ notFound, noAudio, missingAsset });
  it.each([
    [{ found: false, version: "", wanted: "2.02.13" }, undefined, "notInstalled"],
    [{ found: false, version: "", wanted: "" }, undefined, undefined],
    [{ found: true, version: "2.02.20", wanted: "2.02.13" }, undefined, undefined],
    [{ found: true, version: "2", wanted: "2" }, { counts: counts(3, 0, 1), errors: ["x"] }, "problems"],
    [
      { found: true, version: "2", wanted: "2" },
      { counts: counts(0, 0, 0), errors: ["first", "second"] },
      "incomplete",
    ],
    [{ found: true, version: "2", wanted: "2" }, { counts: counts(0, 0, 0), errors: [] }, "ok"],
  ])("%j with %j gives %s", (info, check, kind) => {
    expect(studioOutcome(info, check)?.kind).toBe(kind);
  });
  it("reports the first error of an incomplete check", () => {
    expect(studioOutcome(undefined, { counts: counts(0, 0, 0), errors: ["first", "second"] })).toMatchObject({
      error: "first",
    });
  });
});

describe("LeftBehindList", () => {
  it("shows 80 rows and the rest as a count, with translated reference names", () => {
    const items: LeftBehindItem[] = Array.from({ length: 100 }, (_, i) => ({
      kind: "Event",
      name: `e${i}`,
      relativePath: `Metadata/Event/{${i}}.xml`,
      reason: "needs_missing",
      detail: ['output "Master"'],
      canReplace: false,
    }));
    const { container } = render(<LeftBehindList items={items} language="en" t={t} />);
    expect(container.querySelectorAll("li")).toHaveLength(80);
    expect(container.querySelector(".qv-mig-note")!.textContent).toBe("20 more in the manifest.");
    expect(container.querySelector(".qv-fmod-list__sub")!.textContent).not.toContain("{{names}}");
  });

  it("draws nothing for an empty or missing list", () => {
    expect(render(<LeftBehindList items={undefined} language="en" t={t} />).container.innerHTML).toBe("");
  });
});

describe("useEventSelection", () => {
  const inventory = (paths: string[]) =>
    ({
      label: "target",
      projectPath: "/p",
      audioTables: [],
      audioTableKeyIndex: {},
      events: Object.fromEntries(paths.map((path) => [path, { path, banks: [], bankNames: [], programmerNames: [] }])),
    }) as unknown as ProjectInventory;
  const first = inventory(["a/1", "b/1", "c/1", "d/1", "e/1", "f/x/1"]);

  it("opens the first four top folders, prunes ticks that vanish and reports every choice change", () => {
    const onChange = vi.fn();
    const { result, rerender } = renderHook(({ target }) => useEventSelection(target, undefined, false, onChange), {
      initialProps: { target: first },
    });
    expect([...result.current.openFolders]).toEqual(["a", "b", "c", "d"]);
    act(() => result.current.setMode("event_folders"));
    expect(result.current.ready).toBe(false);
    act(() => result.current.toggleFolder("f/x"));
    act(() => result.current.toggleFolder("a"));
    expect(onChange).toHaveBeenCalledTimes(3);
    expect(result.current.selection).toEqual({ eventPathPrefixes: ["f/x", "a"], mode: "event_folders" });
    expect([...result.current.targetEventPaths!]).toEqual(["a/1", "f/x/1"]);
    act(() => result.current.setFolderQuery("b"));
    expect(onChange).toHaveBeenCalledTimes(3);
    rerender({ target: inventory(["a/1", "z/1"]) });
    expect(result.current.selectedFolders).toEqual(["a"]);
    act(() => result.current.reset());
    expect(result.current.selectedFolders).toEqual([]);
    expect(result.current.mode).toBe("event_folders");
  });
});
