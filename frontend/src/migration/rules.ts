// The page's pure rules: selection signatures, folder containment, the request payloads and the
// numbers it derives from plans. Nothing here touches React or the bridge.
import type {
  ApplyMode,
  ApplyPayload,
  EventSelection,
  MigrationPlan,
  PlanSummary,
  ProjectInventory,
} from "../types/records";

export type Scope = "changes" | "aggressive";
export type PageMode = "simple" | "advanced";

export const MODE_STORAGE_KEY = "kwelb.tolvaric.mode";
export const ALL_EVENTS_SELECTION: EventSelection = Object.freeze({ mode: "all" });

/** The stored flow; anything but the exact word "advanced", or a storage that throws, is simple. */
export function readStoredMode(storage: () => Storage | undefined = () => window.localStorage): PageMode {
  try {
    return storage()?.getItem(MODE_STORAGE_KEY) === "advanced" ? "advanced" : "simple";
  } catch {
    return "simple";
  }
}

export function storeMode(mode: PageMode, storage: () => Storage | undefined = () => window.localStorage): void {
  try {
    storage()?.setItem(MODE_STORAGE_KEY, mode);
  } catch {
    // A full or locked storage only costs the remembered choice.
  }
}

const byCodeUnit = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);

/**
 * What a plan depends on among the choices that do not clear it: the excluded events and the
 * objects to bring, both order-free.
 */
export function selectionSignature(selection: EventSelection | null | undefined): string {
  const excluded = [...(selection?.excludedEventPaths ?? [])].sort(byCodeUnit);
  const replace = [...(selection?.replacePaths ?? [])].sort(byCodeUnit);
  return JSON.stringify([excluded, replace]);
}

function normalizeFolderText(path: string): string {
  const text = path.trim().replace(/[\\/]+/g, "/");
  return text.length > 1 && text.endsWith("/") ? text.slice(0, -1) : text === "/" ? "/" : text;
}

/**
 * Whether folder a is b or lies inside it, by text alone. On Linux folder names are
 * case-sensitive, so components are compared exactly: /home/a/Mods is not /home/a/mods.
 */
export function isSameOrInside(a: string, b: string): boolean {
  const left = normalizeFolderText(a);
  const right = normalizeFolderText(b);
  if (left === "" || right === "") return false;
  if (left === right) return true;
  const prefix = right.endsWith("/") ? right : `${right}/`;
  return left.startsWith(prefix);
}

export function sameFolder(a: string, b: string): boolean {
  return isSameOrInside(a, b) && isSameOrInside(b, a);
}

export type GuardKey = "fmodMigration.engine.sameProject" | "fmodMigration.engine.outputInsideProject";

/** The reason the simple flow refuses to start, or undefined when the folders are acceptable. */
export function guardMessageKey(
  target: string,
  donor: string,
  output: string,
  applyMode: ApplyMode,
): GuardKey | undefined {
  if (sameFolder(target, donor)) return "fmodMigration.engine.sameProject";
  if (applyMode === "copy" && (isSameOrInside(output, target) || isSameOrInside(output, donor))) {
    return "fmodMigration.engine.outputInsideProject";
  }
  return undefined;
}

export function toggleListItem<T>(list: readonly T[], value: T): T[] {
  return list.includes(value) ? list.filter((item) => item !== value) : [...list, value];
}

/** The selection sent with a plan or apply: the event choice plus the page's own lists. */
export function composeSelection(
  base: EventSelection,
  excludedEventPaths: readonly string[],
  leaveOut: readonly string[],
  replacePaths: readonly string[],
  effectiveScope: Scope,
): EventSelection {
  return {
    ...base,
    excludedEventPaths: [...excludedEventPaths],
    leaveOut: effectiveScope === "changes" ? [...leaveOut] : [],
    replacePaths: [...replacePaths],
  };
}

export function isStale(plan: MigrationPlan | undefined, plannedSignature: string, current: EventSelection): boolean {
  return plan !== undefined && selectionSignature(current) !== plannedSignature;
}

/** True when the apply brought everything the user changed: the full "changes" selection. */
export function isAllCame(scope: string, selection: EventSelection | null | undefined): boolean {
  const mode = selection?.mode;
  return (
    scope === "changes" &&
    (mode === undefined || mode === "all") &&
    (selection?.leaveOut ?? []).length === 0 &&
    (selection?.excludedEventPaths ?? []).length === 0
  );
}

export interface ApplyRequest {
  applyMode: ApplyMode;
  targetPath: string;
  donorPath: string;
  outputPath: string;
  selection: EventSelection;
  planId: string;
  scope: string;
}

/** The apply payload, its keys in the order the engine documents; no output folder in direct mode. */
export function buildApplyPayload(request: ApplyRequest): ApplyPayload {
  const payload: ApplyPayload = {
    applyMode: request.applyMode,
    targetProjectPath: request.targetPath.trim(),
    donorProjectPath: request.donorPath.trim(),
    eventSelection: request.selection,
  };
  if (request.applyMode !== "direct") payload.outputRootPath = request.outputPath.trim();
  payload.planId = request.planId;
  payload.scope = request.scope;
  return payload;
}

export function plannedEventPaths(plan: MigrationPlan | undefined): string[] {
  const paths = new Set<string>();
  for (const operation of plan?.operations ?? []) {
    const writesEvent =
      operation.operationKind === "event_xml" ||
      (operation.operationKind === "user_object" &&
        (operation.destinationRelativePath ?? "").startsWith("Metadata/Event/"));
    if (!writesEvent) continue;
    for (const path of operation.eventPaths ?? []) paths.add(path);
  }
  return [...paths].sort((a, b) => a.localeCompare(b));
}

/** The event choices after a plan: what the user unticked stays listed beside what the plan carries. */
export function eventChoicesAfterPlan(plan: MigrationPlan, sentExcluded: readonly string[]): string[] {
  return [...new Set([...sentExcluded, ...plannedEventPaths(plan)])].sort((a, b) => a.localeCompare(b));
}

export interface PlanCounts {
  events: number;
  audio: number;
  bytes: number;
}

/** The numbers of the plan line and the came line, or undefined when the plan moves nothing. */
export function planCounts(summary: Partial<PlanSummary> | undefined): PlanCounts | undefined {
  const n = (value: number | undefined) => (typeof value === "number" && Number.isFinite(value) ? value : 0);
  const operations = n(summary?.operations);
  if (operations <= 0) return undefined;
  const other =
    operations -
    n(summary?.eventXmlOperations) -
    n(summary?.metadataOperations) -
    n(summary?.directAssetOperations) -
    n(summary?.cachePdcOperations) -
    n(summary?.userObjectOperations);
  return {
    events: n(summary?.eventXmlOperations) + n(summary?.createdEvents),
    audio: n(summary?.directAssetOperations) + other,
    bytes: n(summary?.bytesToCopy),
  };
}

export function filterInventoryEvents(inventory: ProjectInventory, paths: ReadonlySet<string>): ProjectInventory {
  const events: ProjectInventory["events"] = {};
  for (const [path, record] of Object.entries(inventory.events ?? {})) {
    if (paths.has(path)) events[path] = record;
  }
  return { ...inventory, events };
}

/** The first x.y.z found in the Readme line, or undefined. */
export function fmodVersionOf(readmeLine: string | undefined): string | undefined {
  return /\d+\.\d+\.\d+/.exec(readmeLine ?? "")?.[0];
}

/** A reply counts only when it says success and carries its payload. */
export function replyPayload<T>(reply: unknown, key: string): { ok: true; value: T } | { ok: false; error: string } {
  if (reply && typeof reply === "object") {
    const envelope = reply as Record<string, unknown>;
    if (envelope.success === true && Object.hasOwn(envelope, key)) return { ok: true, value: envelope[key] as T };
    return { ok: false, error: typeof envelope.error === "string" ? envelope.error : "" };
  }
  return { ok: false, error: "" };
}
