// The migration page's state and every change to it, as pure transitions: the page's sections only
// read this state and send actions, so what each step does to the page is written in one place.
import { applyProgressEvent, finishOperation, setPartStatus, type OperationProgress } from "../progress/model";
import type {
  ApplyMode,
  ApplyResult,
  EventSelection,
  LeftBehindItem,
  MigrationPlan,
  ProgressRecord,
  ProjectComparison,
  ProjectInventory,
  StudioInfo,
} from "../types/records";
import type { StudioCheckReport } from "./ResultSection";
import { eventChoicesAfterPlan, isStale, selectionSignature, toggleListItem, type PageMode, type Scope } from "./rules";

// The engine's word for a job stopped by the user; it becomes the cancelled state, never a message.
export const CANCELLED = "FMOD_CANCELLED";

export interface Busy {
  analyzing: boolean;
  applying: boolean;
  migrating: boolean;
  checking: boolean;
}
export const IDLE: Busy = { analyzing: false, applying: false, migrating: false, checking: false };

export type PathField = "target" | "donor" | "output";

export interface PageState {
  mode: PageMode;
  targetPath: string;
  donorPath: string;
  outputPath: string;
  applyMode: ApplyMode;
  chosenScope: Scope;
  targetInventory?: ProjectInventory;
  donorInventory?: ProjectInventory;
  comparison?: ProjectComparison;
  plan?: MigrationPlan;
  applyResult?: ApplyResult;
  leaveOut: string[];
  excludedEventPaths: string[];
  replacePaths: string[];
  eventChoices: string[];
  replaceableItems: ReadonlyMap<string, LeftBehindItem>;
  plannedSignature: string;
  allCame: boolean;
  nothingToBring: boolean;
  detailsOpen: boolean;
  studioInfo?: StudioInfo;
  studioCheck?: StudioCheckReport;
  progress?: OperationProgress;
  error: string;
  busy: Busy;
  // A direct apply rewrote the new project: its inventory no longer describes the disk (the engine
  // has dropped its copy), so the next analyze reads it again and the plan on screen is done.
  targetChanged: boolean;
}

export function initialPageState(mode: PageMode): PageState {
  return {
    mode,
    targetPath: "",
    donorPath: "",
    outputPath: "",
    applyMode: "copy",
    chosenScope: "changes",
    leaveOut: [],
    excludedEventPaths: [],
    replacePaths: [],
    eventChoices: [],
    replaceableItems: new Map(),
    plannedSignature: "",
    allCame: false,
    nothingToBring: false,
    detailsOpen: false,
    error: "",
    busy: IDLE,
    targetChanged: false,
  };
}

export type PageAction =
  | { type: "path"; field: PathField; value: string }
  | { type: "pageMode"; mode: PageMode }
  | { type: "applyMode"; mode: ApplyMode }
  | { type: "scope"; scope: Scope }
  | { type: "toggleKinds"; kinds: readonly string[] }
  | { type: "clearResults" }
  | { type: "toggleReplace"; path: string }
  | { type: "toggleEvent"; path: string }
  | { type: "toggleDetails" }
  | { type: "busy"; flag: keyof Busy; on: boolean }
  | { type: "progressEvent"; record: ProgressRecord }
  | { type: "loadStarted"; progress: OperationProgress | undefined }
  | { type: "targetLoaded"; inventory: ProjectInventory }
  | { type: "donorLoaded"; inventory: ProjectInventory }
  | { type: "analyzeStarted"; progress: OperationProgress | undefined }
  | { type: "targetReread"; inventory: ProjectInventory }
  | { type: "compared"; comparison: ProjectComparison }
  | { type: "planning" }
  | { type: "planned"; plan: MigrationPlan; selection: EventSelection }
  | { type: "nothingToBring"; on: boolean }
  | { type: "refused"; message: string }
  | { type: "applyStarted"; progress: OperationProgress | undefined }
  | { type: "applied"; result: ApplyResult; allCame: boolean }
  | { type: "checkStarted"; progress: OperationProgress | undefined }
  | { type: "checked"; report: StudioCheckReport }
  | { type: "resultChanged" }
  | { type: "studioInfo"; info: StudioInfo }
  | { type: "failed"; message: string };

/** What a new choice of projects or scope throws away: everything worked out from the old one. */
function withoutResults(state: PageState): PageState {
  return {
    ...state,
    comparison: undefined,
    plan: undefined,
    applyResult: undefined,
    excludedEventPaths: [],
    replacePaths: [],
    eventChoices: [],
    replaceableItems: new Map(),
    nothingToBring: false,
  };
}

/** Both projects forgotten: the state of a page whose fields were just typed in. */
function withoutProjects(state: PageState): PageState {
  return { ...withoutResults(state), targetChanged: false, targetInventory: undefined, donorInventory: undefined };
}

function toggleKinds(list: string[], kinds: readonly string[]): string[] {
  return kinds.some((kind) => list.includes(kind)) ? list.filter((k) => !kinds.includes(k)) : [...list, ...kinds];
}

export function pageReducer(state: PageState, action: PageAction): PageState {
  switch (action.type) {
    case "path":
      if (action.field === "output") return { ...state, outputPath: action.value };
      return {
        ...withoutProjects(state),
        [action.field === "target" ? "targetPath" : "donorPath"]: action.value,
        progress: undefined,
        error: "",
      };
    case "pageMode":
      return { ...state, mode: action.mode };
    case "applyMode":
      return { ...state, applyMode: action.mode };
    case "scope":
      return { ...withoutResults(state), chosenScope: action.scope };
    case "toggleKinds":
      return { ...withoutResults(state), leaveOut: toggleKinds(state.leaveOut, action.kinds) };
    case "clearResults":
      return withoutResults(state);
    case "toggleReplace":
      return { ...state, replacePaths: toggleListItem(state.replacePaths, action.path) };
    case "toggleEvent":
      return { ...state, excludedEventPaths: toggleListItem(state.excludedEventPaths, action.path) };
    case "toggleDetails":
      return { ...state, detailsOpen: !state.detailsOpen };
    case "busy":
      return { ...state, busy: { ...state.busy, [action.flag]: action.on } };
    case "progressEvent":
      return { ...state, progress: applyProgressEvent(state.progress, action.record) };
    case "loadStarted":
      return { ...withoutProjects(state), error: "", progress: action.progress };
    case "targetLoaded":
      return { ...state, targetInventory: action.inventory };
    case "donorLoaded":
      return {
        ...state,
        donorInventory: action.inventory,
        chosenScope: "changes",
        progress: finishOperation(state.progress, "done"),
      };
    case "analyzeStarted":
      return {
        ...state,
        error: "",
        comparison: undefined,
        plan: undefined,
        applyResult: undefined,
        progress: action.progress,
      };
    case "targetReread":
      return {
        ...state,
        targetInventory: action.inventory,
        targetChanged: false,
        progress: setPartStatus(state.progress, "compare", "running"),
      };
    case "compared":
      return { ...state, comparison: action.comparison };
    case "planning":
      return { ...state, progress: setPartStatus(state.progress, "plan", "running") };
    case "planned": {
      const replaceableItems = new Map(state.replaceableItems);
      for (const item of action.plan.leftBehind ?? [])
        if (item.canReplace) replaceableItems.set(item.relativePath, item);
      return {
        ...state,
        plan: action.plan,
        plannedSignature: selectionSignature(action.selection),
        eventChoices: eventChoicesAfterPlan(action.plan, action.selection.excludedEventPaths ?? []),
        replaceableItems,
        progress: finishOperation(state.progress, "done"),
      };
    }
    case "nothingToBring":
      return { ...state, nothingToBring: action.on };
    case "refused":
      return { ...state, error: action.message };
    case "applyStarted":
      return { ...state, error: "", applyResult: undefined, progress: action.progress };
    case "applied":
      return {
        ...state,
        allCame: action.allCame,
        applyResult: action.result,
        targetChanged: action.result.applyMode !== "copy" ? true : state.targetChanged,
        progress: finishOperation(state.progress, "done"),
      };
    case "checkStarted":
      return { ...state, error: "", studioCheck: undefined, progress: action.progress };
    case "checked":
      return { ...state, studioCheck: action.report, progress: finishOperation(state.progress, "done") };
    case "resultChanged":
      if (state.studioInfo === undefined && state.studioCheck === undefined) return state;
      return { ...state, studioInfo: undefined, studioCheck: undefined };
    case "studioInfo":
      return { ...state, studioInfo: action.info };
    case "failed":
      if (action.message.trim() === CANCELLED)
        return { ...state, progress: finishOperation(state.progress, "cancelled") };
      return { ...state, progress: finishOperation(state.progress, "error"), error: action.message };
  }
}

/** Whether each of the page's buttons may be pressed, from the state and the event scope's answers. */
export interface PageGates {
  bothLoaded: boolean;
  busy: boolean;
  stale: boolean;
  planApplied: boolean;
  canLoad: boolean;
  canAnalyze: boolean;
  canApply: boolean;
  canMigrate: boolean;
}

export function pageGates(
  state: PageState,
  currentSelection: EventSelection,
  scopeReady: boolean,
  guardKey: string | undefined,
): PageGates {
  const bothLoaded = state.targetInventory !== undefined && state.donorInventory !== undefined;
  const baseline = state.donorInventory?.baseline ?? undefined;
  const stale = isStale(state.plan, state.plannedSignature, currentSelection);
  const { analyzing, applying, migrating, checking } = state.busy;
  const busy = analyzing || applying || migrating || checking;
  const outputReady = state.applyMode === "direct" || state.outputPath.trim() !== "";
  const planApplied = state.plan !== undefined && state.targetChanged;
  return {
    bothLoaded,
    busy,
    stale,
    planApplied,
    canLoad: state.targetPath.trim() !== "" && state.donorPath.trim() !== "" && !busy,
    canAnalyze: bothLoaded && scopeReady && !busy,
    canApply: (state.plan?.summary?.operations ?? 0) >= 1 && !stale && !planApplied && outputReady && !busy,
    canMigrate: bothLoaded && baseline !== undefined && outputReady && guardKey === undefined && !busy,
  };
}
