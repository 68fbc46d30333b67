import { describe, expect, it } from "vitest";
import {
  bankOptionKey,
  buildBankOptions,
  buildFolderTree,
  eventPathSets,
  filterFolderTree,
  flattenVisibleFolders,
  isInSelectedFolders,
  normalizeEventPath,
  selectionOf,
  type FolderNode,
} from "../../src/migration/eventSelection";
import { filterInventoryEvents } from "../../src/migration/rules";
import type { EventRecord, ProjectInventory } from "../../src/types/records";

function inventory(
  events: Record<string, Partial<EventRecord>>,
  extra: Partial<ProjectInventory> = {},
): ProjectInventory {
  const records: Record<string, EventRecord> = {};
  for (const [path, record] of Object.entries(events)) {
    records[path] = { path, banks: [], bankNames: [], programmerNames: [], ...record } as EventRecord;
  }
  return {
    label: "x",
    projectPath: "/p",
    audioTables: [],
    audioTableKeyIndex: {},
    events: records,
    ...extra,
  } as unknown as ProjectInventory;
}

const names = (nodes: FolderNode[]): unknown =>
  nodes.map((n) => (n.children.length ? [n.name, names(n.children)] : n.name));

describe("event paths", () => {
  it.each([
    ["a//b/ c /e", "a/b/c/e"],
    ["a\\b\\e", "a/b/e"],
    ["/top/", "top"],
    ["", ""],
  ])("normalises %j to %j", (path, expected) => {
    expect(normalizeEventPath(path)).toBe(expected);
  });

  it.each([
    ["Master/dialogs/x/event", true],
    ["master/DIALOGS/event", true],
    ["Master/dialogs", true],
    ["Master/dialogs_crew/event", false],
    ["Other/dialogs/event", false],
  ])("folder Master/dialogs selects %s: %s", (path, expected) => {
    expect(isInSelectedFolders(path, ["Master/dialogs"])).toBe(expected);
  });
});

describe("folder tree", () => {
  const target = inventory({
    "a//b/ c /e": {},
    "a/b/f": {},
    top: {},
    "Sfx\\Voice2\\x": {},
    "Sfx/voice10/y": {},
    "Sfx/Medic/z": {},
  });
  const donor = inventory({ "a/b/f": {}, "Sfx/voice10/y": {} });
  const tree = buildFolderTree(target, donor);

  it("counts events through every level, skips top-level events and sorts naturally", () => {
    expect(names(tree)).toEqual([
      ["a", [["b", ["c"]]]],
      ["Sfx", ["Medic", "Voice2", "voice10"]],
    ]);
    const [a, sfx] = tree;
    expect([a.eventCount, a.commonEventCount, a.children[0].eventCount, a.children[0].children[0].eventCount]).toEqual([
      2, 1, 2, 1,
    ]);
    expect([sfx.eventCount, sfx.commonEventCount]).toEqual([3, 1]);
    expect(sfx.children[1]).toMatchObject({ id: "folder:Sfx/Voice2", path: "Sfx/Voice2", depth: 1 });
  });

  it("keeps matching folders with their subtree and ancestors with only the matching branch", () => {
    expect(names(filterFolderTree(tree, " MED "))).toEqual([["Sfx", ["Medic"]]]);
    expect(names(filterFolderTree(tree, "a/b"))).toEqual([["a", [["b", ["c"]]]]]);
    expect(filterFolderTree(tree, "  ")).toBe(tree);
  });

  it("shows children only of open folders unless everything is expanded", () => {
    expect(flattenVisibleFolders(tree, new Set(["a"]), false).map((n) => n.path)).toEqual(["a", "a/b", "Sfx"]);
    expect(flattenVisibleFolders(tree, new Set(), true)).toHaveLength(7);
  });
});

describe("bank options", () => {
  const target = inventory(
    {
      "ev/direct": { banks: ["b1"], bankNames: ["Weapons"] },
      "ev/both": { banks: ["b1"], bankNames: ["Weapons"], programmerNames: ["k1"] },
      "ev/keyed": { programmerNames: ["k1", "unknown"] },
      "ev/unnamed": { banks: ["b9"], bankNames: [""] },
    },
    {
      audioTables: [
        { bankId: "b1", bank: "Weapons", sourceDirectory: "dir\\b" } as never,
        { bankId: "b1", bank: "Weapons", sourceDirectory: "dir/a" } as never,
        { bankId: "", bank: "", sourceDirectory: "" } as never,
      ],
      audioTableKeyIndex: { k1: [{ bankId: "b1", bank: "Weapons" } as never] },
    },
  );
  const donor = inventory({ "ev/both": {}, "ev/keyed": {} });
  const options = buildBankOptions(target, donor);

  it("joins direct and programmer-key events once per bank and names nameless banks by id", () => {
    const weapons = options.find((o) => o.bankName === "Weapons")!;
    expect(weapons.eventPaths).toEqual(["ev/both", "ev/direct", "ev/keyed"]);
    expect(weapons.commonEventCount).toBe(2);
    expect(weapons.audioTableCount).toBe(2);
    expect(weapons.sourceDirectorySamples).toEqual(["dir/a", "dir/b"]);
    expect(options.find((o) => o.bankId === "b9")!.bankName).toBe("b9");
    expect(options.find((o) => o.key === bankOptionKey("", ""))!.key).toBe("bank\u001funnamed");
  });

  it("leaves empty ids and names out of the selection", () => {
    const unnamed = options.find((o) => o.key === "bank\u001funnamed")!;
    const weapons = options.find((o) => o.bankName === "Weapons")!;
    expect(selectionOf("banks", [], [unnamed, weapons])).toEqual({
      bankIds: ["b1"],
      bankNames: ["Weapons"],
      mode: "banks",
    });
    expect(selectionOf("event_folders", ["a", "b"], [])).toEqual({
      eventPathPrefixes: ["a", "b"],
      mode: "event_folders",
    });
    expect(selectionOf("all", ["a"], [weapons])).toEqual({ mode: "all" });
  });

  it("narrows the old project to changed events in the changes scope", () => {
    const changedDonor = inventory({
      "ev/both": { changedSinceBaseline: true },
      "ev/keyed": {},
      "ev/only-old": { changedSinceBaseline: true },
    });
    const weapons = options.find((o) => o.bankName === "Weapons")!;
    const all = eventPathSets(target, changedDonor, true, "all", [], []);
    expect([...all.donorEventPaths!]).toEqual(["ev/both", "ev/only-old"]);
    expect(eventPathSets(target, changedDonor, false, "all", [], []).donorEventPaths!.size).toBe(3);
    const banks = eventPathSets(target, changedDonor, true, "banks", [], [weapons]);
    expect([...banks.targetEventPaths!]).toEqual(["ev/both", "ev/direct", "ev/keyed"]);
    expect([...banks.donorEventPaths!]).toEqual(["ev/both"]);
    const filtered = filterInventoryEvents(changedDonor, banks.donorEventPaths!);
    expect(Object.keys(filtered.events)).toEqual(["ev/both"]);
    expect(filtered.projectPath).toBe(changedDonor.projectPath);
  });
});
