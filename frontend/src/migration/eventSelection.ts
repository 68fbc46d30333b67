// The event choice of the advanced flow: the new project's folder tree and bank list, which events
// a choice covers on each side, and the hook that holds the choice.
import { useCallback, useEffect, useMemo, useState } from "react";
import type { EventSelection, ProjectInventory, SelectionMode } from "../types/records";
import { toggleListItem } from "./rules";

export const FOLDERS_OPEN_BY_DEFAULT = 4;

export interface FolderNode {
  id: string;
  name: string;
  path: string;
  depth: number;
  eventCount: number;
  commonEventCount: number;
  children: FolderNode[];
}

export interface BankOption {
  key: string;
  bankId: string;
  bankName: string;
  audioTableCount: number;
  eventPaths: string[];
  commonEventCount: number;
  sourceDirectorySamples: string[];
}

export function normalizeEventPath(path: string | null | undefined): string {
  return String(path ?? "")
    .replace(/\\/g, "/")
    .split("/")
    .map((segment) => segment.trim())
    .filter((segment) => segment !== "")
    .join("/");
}

export const eventPathKey = (path: string | null | undefined) => normalizeEventPath(path).toLowerCase();

export function isInSelectedFolders(path: string, prefixes: readonly string[]): boolean {
  const key = eventPathKey(path);
  return prefixes.some((prefix) => {
    const folder = eventPathKey(prefix);
    return key === folder || key.startsWith(`${folder}/`);
  });
}

export function bankOptionKey(id: string, name: string): string {
  return `${id || "bank"}\u001f${name || id || "unnamed"}`;
}

// Made on first use: building a collator loads the locale's collation data, which would otherwise
// cost the window's first frame tens of milliseconds before any project is loaded.
let collator: Intl.Collator | undefined;
function naturalOrder(): Intl.Collator {
  collator ??= new Intl.Collator(undefined, { numeric: true, sensitivity: "base" });
  return collator;
}
const plainOrder = (a: string, b: string) => a.localeCompare(b);

function sortFolderTree(nodes: FolderNode[]): FolderNode[] {
  const order = naturalOrder();
  nodes.sort((a, b) => order.compare(a.name, b.name));
  for (const node of nodes) sortFolderTree(node.children);
  return nodes;
}

export function buildFolderTree(target?: ProjectInventory, donor?: ProjectInventory): FolderNode[] {
  if (!target) return [];
  const donorPaths = new Set(Object.keys(donor?.events ?? {}));
  const top: FolderNode[] = [];
  const byPath = new Map<string, FolderNode>();
  for (const record of Object.values(target.events ?? {})) {
    const segments = normalizeEventPath(record.path).split("/").filter(Boolean);
    if (segments.length <= 1) continue;
    const common = donorPaths.has(record.path);
    let siblings = top;
    let path = "";
    for (let level = 0; level < segments.length - 1; level++) {
      path = level === 0 ? segments[0] : `${path}/${segments[level]}`;
      let node = byPath.get(path);
      if (!node) {
        node = {
          id: `folder:${path}`,
          name: segments[level],
          path,
          depth: level,
          eventCount: 0,
          commonEventCount: 0,
          children: [],
        };
        byPath.set(path, node);
        siblings.push(node);
      }
      node.eventCount += 1;
      if (common) node.commonEventCount += 1;
      siblings = node.children;
    }
  }
  return sortFolderTree(top);
}

function filterNode(node: FolderNode, text: string): FolderNode | undefined {
  if (node.name.toLowerCase().includes(text) || node.path.toLowerCase().includes(text)) return node;
  const children = node.children
    .map((child) => filterNode(child, text))
    .filter((child): child is FolderNode => !!child);
  return children.length > 0 ? { ...node, children } : undefined;
}

export function filterFolderTree(nodes: FolderNode[], query: string): FolderNode[] {
  const text = query.trim().toLowerCase();
  if (text === "") return nodes;
  return nodes.map((node) => filterNode(node, text)).filter((node): node is FolderNode => !!node);
}

export function flattenVisibleFolders(
  nodes: FolderNode[],
  open: ReadonlySet<string>,
  expandAll: boolean,
): FolderNode[] {
  const rows: FolderNode[] = [];
  const walk = (list: FolderNode[]) => {
    for (const node of list) {
      rows.push(node);
      if (expandAll || open.has(node.path)) walk(node.children);
    }
  };
  walk(nodes);
  return rows;
}

export function buildBankOptions(target?: ProjectInventory, donor?: ProjectInventory): BankOption[] {
  if (!target) return [];
  interface Draft {
    key: string;
    bankId: string;
    bankName: string;
    audioTableCount: number;
    paths: Set<string>;
    sources: Set<string>;
  }
  const drafts = new Map<string, Draft>();
  const option = (id: unknown, name: unknown): Draft => {
    const bankId = String(id ?? "").trim();
    const bankName = (String(name ?? "") || bankId).trim();
    const key = bankOptionKey(bankId, bankName);
    let draft = drafts.get(key);
    if (!draft) {
      draft = { key, bankId, bankName, audioTableCount: 0, paths: new Set(), sources: new Set() };
      drafts.set(key, draft);
    }
    return draft;
  };
  for (const table of target.audioTables ?? []) {
    const draft = option(table.bankId, table.bank);
    draft.audioTableCount += 1;
    if (table.sourceDirectory) draft.sources.add(normalizeEventPath(table.sourceDirectory));
  }
  const keyIndex = target.audioTableKeyIndex ?? {};
  for (const record of Object.values(target.events ?? {})) {
    (record.banks ?? []).forEach((id, i) => option(id, record.bankNames?.[i] || id).paths.add(record.path));
    for (const key of record.programmerNames ?? []) {
      for (const entry of Object.hasOwn(keyIndex, key) ? keyIndex[key] : [])
        option(entry.bankId, entry.bank).paths.add(record.path);
    }
  }
  const donorEvents = donor?.events ?? {};
  const options = [...drafts.values()].map((draft) => {
    const eventPaths = [...draft.paths].sort(plainOrder);
    return {
      key: draft.key,
      bankId: draft.bankId,
      bankName: draft.bankName,
      audioTableCount: draft.audioTableCount,
      eventPaths,
      commonEventCount: eventPaths.filter((path) => Object.hasOwn(donorEvents, path)).length,
      sourceDirectorySamples: [...draft.sources].sort(plainOrder).slice(0, 2),
    };
  });
  const order = naturalOrder();
  return options.sort((a, b) => order.compare(a.bankName, b.bankName));
}

export function bankMatches(option: BankOption, query: string): boolean {
  const text = query.trim().toLowerCase();
  if (text === "") return true;
  return [option.bankName, option.bankId, ...option.sourceDirectorySamples].some((value) =>
    value.toLowerCase().includes(text),
  );
}

export interface EventPathSets {
  targetEventPaths?: Set<string>;
  donorEventPaths?: Set<string>;
}

export function eventPathSets(
  target: ProjectInventory | undefined,
  donor: ProjectInventory | undefined,
  onlyChanges: boolean,
  mode: SelectionMode,
  selectedFolders: readonly string[],
  selectedBanks: readonly BankOption[],
): EventPathSets {
  let targetEventPaths: Set<string> | undefined;
  if (target) {
    const keys = Object.keys(target.events ?? {});
    if (mode === "all") targetEventPaths = new Set(keys);
    else if (mode === "event_folders")
      targetEventPaths = new Set(keys.filter((k) => isInSelectedFolders(k, selectedFolders)));
    else targetEventPaths = new Set(selectedBanks.flatMap((option) => option.eventPaths));
  }
  let donorEventPaths: Set<string> | undefined;
  if (donor) {
    const events = donor.events ?? {};
    const counts = (path: string) =>
      Object.hasOwn(events, path) && (!onlyChanges || events[path].changedSinceBaseline === true);
    const keys = Object.keys(events).filter(counts);
    if (mode === "all") donorEventPaths = new Set(keys);
    else if (mode === "event_folders")
      donorEventPaths = new Set(keys.filter((k) => isInSelectedFolders(k, selectedFolders)));
    else donorEventPaths = new Set([...(targetEventPaths ?? [])].filter(counts));
  }
  return { targetEventPaths, donorEventPaths };
}

export function selectionOf(
  mode: SelectionMode,
  selectedFolders: readonly string[],
  selectedBanks: readonly BankOption[],
): EventSelection {
  if (mode === "event_folders") return { eventPathPrefixes: [...selectedFolders], mode: "event_folders" };
  if (mode === "banks") {
    return {
      bankIds: selectedBanks.map((option) => option.bankId).filter(Boolean),
      bankNames: selectedBanks.map((option) => option.bankName).filter(Boolean),
      mode: "banks",
    };
  }
  return { mode: "all" };
}

function folderPaths(nodes: FolderNode[], into = new Set<string>()): Set<string> {
  for (const node of nodes) {
    into.add(node.path);
    folderPaths(node.children, into);
  }
  return into;
}

export interface EventSelectionState {
  mode: SelectionMode;
  selectedFolders: string[];
  selectedBankKeys: string[];
  folderQuery: string;
  bankQuery: string;
  openFolders: Set<string>;
  folderTree: FolderNode[];
  bankOptions: BankOption[];
  targetEventPaths?: Set<string>;
  donorEventPaths?: Set<string>;
  commonEventCount: number;
  ready: boolean;
  selection: EventSelection;
  setMode(mode: SelectionMode): void;
  toggleFolder(path: string): void;
  toggleBank(key: string): void;
  setFolderQuery(text: string): void;
  setBankQuery(text: string): void;
  setOpenFolders(update: Set<string> | ((open: Set<string>) => Set<string>)): void;
  reset(): void;
}

export function useEventSelection(
  target: ProjectInventory | undefined,
  donor: ProjectInventory | undefined,
  onlyChanges: boolean,
  onChange: () => void,
): EventSelectionState {
  const [mode, setModeState] = useState<SelectionMode>("all");
  const [selectedFolders, setSelectedFolders] = useState<string[]>([]);
  const [selectedBankKeys, setSelectedBankKeys] = useState<string[]>([]);
  const [folderQuery, setFolderQuery] = useState("");
  const [bankQuery, setBankQuery] = useState("");
  const [openFolders, setOpenFolders] = useState<Set<string>>(() => new Set());

  const folderTree = useMemo(() => buildFolderTree(target, donor), [target, donor]);
  const bankOptions = useMemo(() => buildBankOptions(target, donor), [target, donor]);

  // A new tree keeps only the ticks and open folders that still exist; with none left open, the
  // first top folders open so a fresh load does not show a wall of closed rows.
  useEffect(() => {
    const known = folderPaths(folderTree);
    setSelectedFolders((list) => (list.every((p) => known.has(p)) ? list : list.filter((p) => known.has(p))));
    setOpenFolders((open) => {
      const kept = new Set([...open].filter((p) => known.has(p)));
      if (kept.size > 0) return kept.size === open.size ? open : kept;
      return new Set(folderTree.slice(0, FOLDERS_OPEN_BY_DEFAULT).map((node) => node.path));
    });
  }, [folderTree]);
  useEffect(() => {
    const known = new Set(bankOptions.map((option) => option.key));
    setSelectedBankKeys((list) => (list.every((k) => known.has(k)) ? list : list.filter((k) => known.has(k))));
  }, [bankOptions]);

  const selectedBanks = useMemo(
    () => bankOptions.filter((option) => selectedBankKeys.includes(option.key)),
    [bankOptions, selectedBankKeys],
  );
  const { targetEventPaths, donorEventPaths } = useMemo(
    () => eventPathSets(target, donor, onlyChanges, mode, selectedFolders, selectedBanks),
    [target, donor, onlyChanges, mode, selectedFolders, selectedBanks],
  );
  const commonEventCount = useMemo(() => {
    if (!targetEventPaths || !donorEventPaths) return 0;
    let count = 0;
    for (const path of targetEventPaths) if (donorEventPaths.has(path)) count++;
    return count;
  }, [targetEventPaths, donorEventPaths]);
  const ready = mode === "all" || (mode === "event_folders" ? selectedFolders.length > 0 : selectedBankKeys.length > 0);
  const selection = useMemo(
    () => selectionOf(mode, selectedFolders, selectedBanks),
    [mode, selectedFolders, selectedBanks],
  );

  const setMode = useCallback(
    (next: SelectionMode) => {
      setModeState(next);
      onChange();
    },
    [onChange],
  );
  const toggleFolder = useCallback(
    (path: string) => {
      onChange();
      setSelectedFolders((list) => toggleListItem(list, path));
    },
    [onChange],
  );
  const toggleBank = useCallback(
    (key: string) => {
      onChange();
      setSelectedBankKeys((list) => toggleListItem(list, key));
    },
    [onChange],
  );
  const reset = useCallback(() => {
    setSelectedFolders([]);
    setSelectedBankKeys([]);
    setFolderQuery("");
    setBankQuery("");
    setOpenFolders(new Set());
  }, []);

  return {
    mode,
    selectedFolders,
    selectedBankKeys,
    folderQuery,
    bankQuery,
    openFolders,
    folderTree,
    bankOptions,
    targetEventPaths,
    donorEventPaths,
    commonEventCount,
    ready,
    selection,
    setMode,
    toggleFolder,
    toggleBank,
    setFolderQuery,
    setBankQuery,
    setOpenFolders,
    reset,
  };
}
