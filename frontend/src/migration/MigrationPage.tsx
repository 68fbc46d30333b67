import { ChevronDown, ChevronRight, HardDrive, RefreshCw, ScanLine, TriangleAlert } from "lucide-react";
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import type { DesktopBridgeApi } from "../bridge";
import { translateEngineMessage } from "../engine-text/messages";
import { formatDate, formatMegabytes, formatNumber, useLanguage, type Translate } from "../i18n";
import {
  applyProgressEvent,
  finishOperation,
  setPartStatus,
  startOperation,
  type OperationKind,
  type OperationProgress,
  type ProgressLabels,
} from "../progress/model";
import { ProgressPanel } from "../progress/ProgressPanel";
import type {
  ApplyMode,
  ApplyResult,
  EventSelection,
  LeftBehindItem,
  MigrationPlan,
  ProjectComparison,
  ProjectInventory,
  StudioInfo,
} from "../types/records";
import { useEventSelection } from "./eventSelection";
import { QvFolder, QvMigrate } from "./icons";
import type { StudioCheckReport } from "./ResultSection";
import {
  ALL_EVENTS_SELECTION,
  buildApplyPayload,
  composeSelection,
  eventChoicesAfterPlan,
  filterInventoryEvents,
  fmodVersionOf,
  guardMessageKey,
  isAllCame,
  isStale,
  planCounts,
  readStoredMode,
  replyPayload,
  selectionSignature,
  storeMode,
  toggleListItem,
  type PageMode,
  type Scope,
} from "./rules";
import "./migration.css";

type Views = typeof import("./views");
const loadViews = (): Promise<Views> => import("./views");
let viewsModule: Views | undefined;

// Long enough to leave the first frame alone, short enough to be in before two projects are chosen.
const VIEWS_PRELOAD_DELAY_MS = 400;

// After a failed fetch of the views, the wait before they are asked for again.
const VIEWS_RETRY_DELAY_MS = 1000;

/** Fetches the later views and keeps them for every render after. */
function fetchViews(): Promise<Views> {
  return loadViews().then((module) => {
    viewsModule = module;
    return module;
  });
}

/**
 * The views drawn once both projects are loaded, while `needed`: undefined until their module has
 * arrived, so everything that depends on them appears together, never a section without its lists.
 */
function useLaterViews(needed: boolean): Views | undefined {
  const [views, setViews] = useState(viewsModule);
  const [attempt, setAttempt] = useState(0);
  useEffect(() => {
    if (!needed || views || viewsModule) return;
    let live = true;
    let retry: number | undefined;
    fetchViews().then(
      (module) => {
        if (live) setViews(module);
      },
      (failure: unknown) => {
        console.error("Failed to load the migration views:", failure);
        if (live) retry = window.setTimeout(() => setAttempt((n) => n + 1), VIEWS_RETRY_DELAY_MS);
      },
    );
    return () => {
      live = false;
      window.clearTimeout(retry);
    };
  }, [needed, views, attempt]);
  return views ?? viewsModule;
}

/** Starts fetching the later views; a failure is retried once they are needed. */
export function preloadMigrationViews(): void {
  fetchViews().catch(() => undefined);
}

// Room left above a section scrolled into view, so it does not stick to the header's edge.
const INTO_VIEW_MARGIN_PX = 16;

function prefersReducedMotion(): boolean {
  try {
    return window.matchMedia?.("(prefers-reduced-motion: reduce)").matches ?? false;
  } catch {
    return false;
  }
}

/**
 * Scrolls the page's own column so that `element` shows, its top first when it is taller than the
 * view. Only that column moves: the shell's clipped boxes around it must keep their place.
 */
function bringIntoView(element: Element | null | undefined): void {
  const scroller = element?.closest(".qv-mig-scroll");
  if (!element || !(scroller instanceof HTMLElement)) return;
  const view = scroller.getBoundingClientRect();
  const box = element.getBoundingClientRect();
  if (box.top >= view.top && box.bottom <= view.bottom) return;
  const top = scroller.scrollTop + box.top - view.top - INTO_VIEW_MARGIN_PX;
  scroller.scrollTo({ top: Math.max(0, top), behavior: prefersReducedMotion() ? "auto" : "smooth" });
}

// The engine's word for a job stopped by the user; it becomes the cancelled state, never a message.
const CANCELLED = "FMOD_CANCELLED";

function progressLabels(t: Translate, applyMode: ApplyMode): ProgressLabels {
  const validate = t(applyMode === "direct" ? "fmodMigration.phase.validateDirect" : "fmodMigration.phase.validate");
  return {
    target: t("fmodMigration.targetTitle"),
    donor: t("fmodMigration.donorTitle"),
    compare: t("fmodMigration.phase.compare"),
    plan: t("fmodMigration.phase.plan"),
    targetAnalysis: t("fmodMigration.phase.target"),
    donorAnalysis: t("fmodMigration.phase.donor"),
    copy: t("fmodMigration.phase.copyTarget"),
    applyFiles: t("fmodMigration.phase.applyingPlannedFiles"),
    validate,
    validateDirect: validate,
    studio: t("fmodMigration.studioCheck.button"),
  };
}

/** A failed reply, carried to `failOperation` as an error with the text to show. */
class ReplyFailure extends Error {}

export function ProjectMeta({
  inventory,
  language,
  t,
}: {
  inventory?: ProjectInventory;
  language: string;
  t: Translate;
}) {
  if (!inventory) return null;
  const version = fmodVersionOf(inventory.readmeFmodVersion);
  return (
    <p className="qv-mig-field__meta">
      <strong>{version ? `FMOD ${version}` : t("fmodMigration.versionUnavailable")}</strong>
      {inventory.baseline && (
        <span>{t("fmodMigration.baseline", { date: formatDate(inventory.baseline.timeMs, language) })}</span>
      )}
      <span>
        {t("fmodMigration.count.events", { count: formatNumber(inventory.summary?.eventCount ?? 0, language) })}
      </span>
    </p>
  );
}

interface PathFieldProps {
  field: "target" | "donor" | "output";
  title: string;
  helper: string;
  placeholder: string;
  value: string;
  disabled: boolean;
  onChange: (value: string) => void;
  onPick: () => void;
  children?: ReactNode;
  t: Translate;
}

export function ProjectPathField({
  field,
  title,
  helper,
  placeholder,
  value,
  disabled,
  onChange,
  onPick,
  children,
  t,
}: PathFieldProps) {
  const id = `qv-${field}-path`;
  return (
    <div className="qv-mig-field" data-field={field}>
      <label className="qv-mig-field__label" htmlFor={id} title={helper}>
        {title}
      </label>
      <div className="qv-mig-field__row">
        <input
          id={id}
          className="qv-field qv-mig-path"
          value={value}
          placeholder={placeholder}
          aria-label={title}
          title={value || helper}
          disabled={disabled}
          spellCheck={false}
          onChange={(event) => onChange(event.target.value)}
        />
        <button type="button" className="qv-btn qv-btn--tool" data-pick={field} disabled={disabled} onClick={onPick}>
          <QvFolder aria-hidden="true" />
          {t("common.select")}
        </button>
      </div>
      {children}
    </div>
  );
}

function ApplyModeSwitch({
  value,
  disabled,
  onChange,
  t,
}: {
  value: ApplyMode;
  disabled: boolean;
  onChange: (mode: ApplyMode) => void;
  t: Translate;
}) {
  return (
    <div className="qv-seg" role="radiogroup" aria-label={t("fmodMigration.applyModeTitle")}>
      {(["copy", "direct"] as const).map((mode) => (
        <button
          key={mode}
          type="button"
          role="radio"
          data-apply-mode={mode}
          aria-checked={value === mode}
          className={`qv-seg__item${value === mode ? " is-active" : ""}`}
          disabled={disabled}
          onClick={() => onChange(mode)}
        >
          {t(`fmodMigration.applyMode.${mode}`)}
        </button>
      ))}
    </div>
  );
}

function ErrorNotice({ children }: { children: string }) {
  return (
    <p className="qv-notice qv-notice--error" role="alert">
      <TriangleAlert aria-hidden="true" />
      <span>{children}</span>
    </p>
  );
}

interface Busy {
  analyzing: boolean;
  applying: boolean;
  migrating: boolean;
  checking: boolean;
}
const IDLE: Busy = { analyzing: false, applying: false, migrating: false, checking: false };

interface AnalyzeOptions {
  compare: boolean;
  selection: EventSelection;
  scope: Scope;
  quiet: boolean;
}

/** The migration page: the two projects, the simple and advanced flows, the result and its check. */
export function MigrationPage({ bridge }: { bridge: DesktopBridgeApi }) {
  const { language, t } = useLanguage();
  const [mode, setMode] = useState<PageMode>(() => readStoredMode());
  const [targetPath, setTargetPath] = useState("");
  const [donorPath, setDonorPath] = useState("");
  const [outputPath, setOutputPath] = useState("");
  const [applyMode, setApplyMode] = useState<ApplyMode>("copy");
  const [chosenScope, setChosenScope] = useState<Scope>("changes");
  const [targetInventory, setTargetInventory] = useState<ProjectInventory>();
  const [donorInventory, setDonorInventory] = useState<ProjectInventory>();
  const [comparison, setComparison] = useState<ProjectComparison>();
  const [plan, setPlan] = useState<MigrationPlan>();
  const [applyResult, setApplyResult] = useState<ApplyResult>();
  const [leaveOut, setLeaveOut] = useState<string[]>([]);
  const [excludedEventPaths, setExcludedEventPaths] = useState<string[]>([]);
  const [replacePaths, setReplacePaths] = useState<string[]>([]);
  const [eventChoices, setEventChoices] = useState<string[]>([]);
  const [replaceableItems, setReplaceableItems] = useState<ReadonlyMap<string, LeftBehindItem>>(() => new Map());
  const [plannedSignature, setPlannedSignature] = useState("");
  const [allCame, setAllCame] = useState(false);
  const [nothingToBring, setNothingToBring] = useState(false);
  const [detailsOpen, setDetailsOpen] = useState(false);
  const [studioInfo, setStudioInfo] = useState<StudioInfo>();
  const [studioCheck, setStudioCheck] = useState<StudioCheckReport>();
  const [progress, setProgress] = useState<OperationProgress>();
  const [error, setError] = useState("");
  const [busyFlags, setBusyFlags] = useState<Busy>(IDLE);
  // A direct apply rewrote the new project: its inventory no longer describes the disk (the engine
  // has dropped its copy), so the next analyze reads it again and the plan on screen is done.
  const [targetChanged, setTargetChanged] = useState(false);
  const setBusy = (flag: keyof Busy, on: boolean) => setBusyFlags((b) => ({ ...b, [flag]: on }));

  const clearResults = useCallback(() => {
    setComparison(undefined);
    setPlan(undefined);
    setApplyResult(undefined);
    setExcludedEventPaths([]);
    setReplacePaths([]);
    setEventChoices([]);
    setReplaceableItems(new Map());
    setNothingToBring(false);
  }, []);

  const bothLoaded = targetInventory !== undefined && donorInventory !== undefined;
  const views = useLaterViews(bothLoaded);
  const baseline = donorInventory?.baseline ?? undefined;
  const effectiveScope: Scope = baseline ? chosenScope : "aggressive";
  const scope = useEventSelection(targetInventory, donorInventory, effectiveScope === "changes", clearResults);
  const currentSelection = useMemo(
    () => composeSelection(scope.selection, excludedEventPaths, leaveOut, replacePaths, effectiveScope),
    [scope.selection, excludedEventPaths, leaveOut, replacePaths, effectiveScope],
  );
  const stale = isStale(plan, plannedSignature, currentSelection);
  const busy = busyFlags.analyzing || busyFlags.applying || busyFlags.migrating || busyFlags.checking;
  const canLoad = targetPath.trim() !== "" && donorPath.trim() !== "" && !busy;
  const canAnalyze = bothLoaded && scope.ready && !busy;
  const outputReady = applyMode === "direct" || outputPath.trim() !== "";
  const planApplied = plan !== undefined && targetChanged;
  const canApply = (plan?.summary?.operations ?? 0) >= 1 && !stale && !planApplied && outputReady && !busy;
  const guardKey = guardMessageKey(targetPath, donorPath, outputPath, applyMode);
  const canMigrate = bothLoaded && baseline !== undefined && outputReady && guardKey === undefined && !busy;
  const labels = useMemo(() => progressLabels(t, applyMode), [t, applyMode]);

  // A result or an error that arrives below the fold is brought into view, as it is what the user
  // waits for.
  const pageRef = useRef<HTMLElement>(null);
  useEffect(() => {
    if (applyResult) bringIntoView(pageRef.current?.querySelector('[data-testid="result"]'));
  }, [applyResult]);
  useEffect(() => {
    if (error !== "")
      bringIntoView(
        pageRef.current?.querySelector(".qv-mig-section[data-operation] .qv-notice--error")?.closest(".qv-mig-section"),
      );
  }, [error]);

  useEffect(
    () => bridge.fmodMigration.onProgress((record) => setProgress((p) => applyProgressEvent(p, record))),
    [bridge],
  );

  useEffect(() => {
    const timer = window.setTimeout(preloadMigrationViews, VIEWS_PRELOAD_DELAY_MS);
    return () => window.clearTimeout(timer);
  }, []);

  // A studio info answer belongs to the result it was asked for; a newer result throws it away.
  const resultGeneration = useRef(0);
  useEffect(() => {
    const generation = ++resultGeneration.current;
    setStudioInfo(undefined);
    setStudioCheck(undefined);
    if (applyResult?.applyMode !== "copy") return;
    bridge.fmodMigration.studioInfo().then(
      (info) => {
        if (resultGeneration.current === generation) setStudioInfo(info);
      },
      (failure: unknown) => console.warn("FMOD Studio lookup failed:", failure),
    );
  }, [applyResult, bridge]);

  const notifyUser = (key: string) => {
    void bridge.notifications
      .show({
        title: t("fmodMigration.title"),
        body: t(key),
        id: `fmod-migration-${Date.now()}`,
        targetType: "fmodMigration",
      })
      .catch(() => undefined);
  };

  const begin = (operation: OperationKind, running?: string, rereadTarget = false) => {
    let started: OperationProgress | undefined = startOperation(operation, labels, applyMode, undefined, {
      rereadTarget,
    });
    if (running) started = setPartStatus(started, running, "running");
    setProgress(started);
  };

  const failOperation = (failure: unknown, fallbackKey: string) => {
    // Only a failed reply carries a text worth showing; a call the host refused shows the step's own.
    const message = failure instanceof ReplyFailure && failure.message !== "" ? failure.message : t(fallbackKey);
    if (!(failure instanceof ReplyFailure)) console.warn("Engine call failed:", failure);
    if (message.trim() === CANCELLED) {
      setProgress((p) => finishOperation(p, "cancelled"));
      return;
    }
    setProgress((p) => finishOperation(p, "error"));
    setError(message);
  };

  /** The payload of a good reply, or a failure carrying the engine's text or the step's own. */
  const payloadOf = <T,>(reply: unknown, key: string, fallbackKey: string): T => {
    const result = replyPayload<T>(reply, key);
    if (result.ok) return result.value;
    throw new ReplyFailure(result.error || t(fallbackKey));
  };

  const resetProjects = () => {
    clearResults();
    setTargetChanged(false);
    setTargetInventory(undefined);
    setDonorInventory(undefined);
    scope.reset();
    setProgress(undefined);
    setError("");
  };

  async function loadProjects() {
    if (!canLoad) return;
    setBusy("analyzing", true);
    setError("");
    clearResults();
    setTargetChanged(false);
    setTargetInventory(undefined);
    setDonorInventory(undefined);
    scope.reset();
    begin("load");
    try {
      const target = payloadOf<ProjectInventory>(
        await bridge.fmodMigration.analyzeProject({ label: "target", projectPath: targetPath.trim() }),
        "inventory",
        "fmodMigration.error.target",
      );
      setTargetInventory(target);
      const donor = payloadOf<ProjectInventory>(
        await bridge.fmodMigration.analyzeProject({ label: "donor", projectPath: donorPath.trim() }),
        "inventory",
        "fmodMigration.error.donor",
      );
      setDonorInventory(donor);
      setChosenScope("changes");
      setProgress((p) => finishOperation(p, "done"));
      notifyUser("fmodMigration.notification.projectsLoaded");
    } catch (failure) {
      failOperation(failure, "fmodMigration.error.unexpected");
    } finally {
      setBusy("analyzing", false);
    }
  }

  async function analyzeScope({
    compare,
    selection,
    scope: planScope,
    quiet,
  }: AnalyzeOptions): Promise<MigrationPlan | undefined> {
    if (!targetInventory || !donorInventory) return undefined;
    setBusy("analyzing", true);
    setError("");
    setComparison(undefined);
    setPlan(undefined);
    setApplyResult(undefined);
    const reread = targetChanged;
    begin("analyze", reread ? "target-analysis" : "compare", reread);
    try {
      let target = targetInventory;
      if (reread) {
        target = payloadOf<ProjectInventory>(
          await bridge.fmodMigration.analyzeProject({ label: "target", projectPath: targetPath.trim() }),
          "inventory",
          "fmodMigration.error.target",
        );
        setTargetInventory(target);
        setTargetChanged(false);
        setProgress((p) => setPartStatus(p, "compare", "running"));
      }
      if (compare) {
        const all = scope.mode === "all";
        const targetSide = all ? target : filterInventoryEvents(target, scope.targetEventPaths ?? new Set());
        const donorSide =
          all && planScope !== "changes"
            ? donorInventory
            : filterInventoryEvents(donorInventory, scope.donorEventPaths ?? new Set());
        const compared = payloadOf<ProjectComparison>(
          await bridge.fmodMigration.compareProjects({ targetInventory: targetSide, donorInventory: donorSide }),
          "comparison",
          "fmodMigration.error.compare",
        );
        setComparison(compared);
      }
      setProgress((p) => setPartStatus(p, "plan", "running"));
      const made = payloadOf<MigrationPlan>(
        await bridge.fmodMigration.createPlan({
          targetInventory: target,
          donorInventory,
          eventSelection: selection,
          scope: planScope,
        }),
        "plan",
        "fmodMigration.error.plan",
      );
      setPlan(made);
      setPlannedSignature(selectionSignature(selection));
      setEventChoices(eventChoicesAfterPlan(made, selection.excludedEventPaths ?? []));
      setReplaceableItems((items) => {
        const next = new Map(items);
        for (const item of made.leftBehind ?? []) if (item.canReplace) next.set(item.relativePath, item);
        return next;
      });
      setProgress((p) => finishOperation(p, "done"));
      if (!quiet) notifyUser("fmodMigration.notification.analysisComplete");
      return made;
    } catch (failure) {
      failOperation(failure, "fmodMigration.error.unexpected");
      return undefined;
    } finally {
      setBusy("analyzing", false);
    }
  }

  async function applyPlan(
    target: MigrationPlan,
    mode: ApplyMode,
    selection: EventSelection,
    planScope: Scope,
  ): Promise<boolean> {
    if (mode === "copy" && outputPath.trim() === "") {
      setError(t("fmodMigration.error.outputRequired"));
      return false;
    }
    setBusy("applying", true);
    setError("");
    setApplyResult(undefined);
    setProgress(startOperation("apply", progressLabels(t, mode), mode));
    try {
      const payload = buildApplyPayload({
        applyMode: mode,
        targetPath,
        donorPath,
        outputPath,
        selection,
        planId: target.id,
        scope: planScope,
      });
      const result = payloadOf<ApplyResult>(
        await bridge.fmodMigration.applyMigration(payload),
        "result",
        "fmodMigration.error.apply",
      );
      setAllCame(isAllCame(planScope, selection));
      setApplyResult(result);
      if (result.applyMode !== "copy") setTargetChanged(true);
      setProgress((p) => finishOperation(p, "done"));
      notifyUser("fmodMigration.notification.migrationComplete");
      return true;
    } catch (failure) {
      failOperation(failure, "fmodMigration.error.apply");
      return false;
    } finally {
      setBusy("applying", false);
    }
  }

  async function migrateSimple() {
    if (!canMigrate || !targetInventory || !donorInventory) return;
    setNothingToBring(false);
    setBusy("migrating", true);
    try {
      const made = await analyzeScope({
        compare: false,
        selection: ALL_EVENTS_SELECTION,
        scope: "changes",
        quiet: true,
      });
      if (!made) return;
      if ((made.summary?.operations ?? 0) <= 0) {
        setNothingToBring(true);
        return;
      }
      await applyPlan(made, applyMode, ALL_EVENTS_SELECTION, "changes");
    } finally {
      setBusy("migrating", false);
    }
  }

  async function runStudioCheck() {
    if (busy) return;
    setBusy("checking", true);
    setError("");
    setStudioCheck(undefined);
    begin("check", "studio");
    try {
      const report = payloadOf<StudioCheckReport>(
        await bridge.fmodMigration.studioCheck(),
        "check",
        "fmodMigration.error.studioCheck",
      );
      setStudioCheck(report);
      setProgress((p) => finishOperation(p, "done"));
    } catch (failure) {
      failOperation(failure, "fmodMigration.error.studioCheck");
    } finally {
      setBusy("checking", false);
    }
  }

  async function pick(field: "target" | "donor" | "output") {
    const title = t(field === "output" ? "fmodMigration.dialog.selectOutput" : "fmodMigration.dialog.selectProject");
    let chosen: string | null;
    try {
      chosen =
        field === "output"
          ? await bridge.fmodMigration.selectOutputFolder(title)
          : await bridge.fmodMigration.selectProjectFolder(title);
    } catch (failure) {
      console.warn("Folder picker failed:", failure);
      return;
    }
    if (typeof chosen !== "string") return;
    if (field === "output") setOutputPath(chosen);
    else typeProjectPath(field, chosen);
  }

  const typeProjectPath = (field: "target" | "donor", value: string) => {
    if (field === "target") setTargetPath(value);
    else setDonorPath(value);
    resetProjects();
  };

  const chooseMode = (next: PageMode) => {
    setMode(next);
    storeMode(next);
  };

  const operationSection = (operation: OperationKind, note?: string) => {
    const owns = progress?.operation === operation;
    const showsError = error !== "" && (owns || (progress === undefined && operation === "load"));
    if (!owns && !showsError) return null;
    return (
      <section className="qv-mig-section" data-operation={operation}>
        {showsError && <ErrorNotice>{translateEngineMessage(t, error)}</ErrorNotice>}
        {owns && progress && (
          <ProgressPanel
            progress={progress}
            language={language}
            t={t}
            onCancel={() => void bridge.fmodMigration.cancel().catch(() => false)}
          />
        )}
        {note !== undefined && <p className="qv-mig-note">{note}</p>}
      </section>
    );
  };

  const counts = planCounts(plan?.summary ?? applyResult?.planSummary);
  const countParams = counts && {
    events: formatNumber(counts.events, language),
    audio: formatNumber(counts.audio, language),
    size: formatMegabytes(counts.bytes, language),
  };
  const planLine = countParams
    ? t("fmodMigration.plan.summary", countParams)
    : t("fmodMigration.noSafeOperationsDescription");
  const cameLine = countParams ? t("fmodMigration.simple.came", countParams) : undefined;

  const scopeNote = !baseline
    ? t("fmodMigration.scope.noBaseline")
    : effectiveScope === "changes"
      ? t("fmodMigration.scope.changesDescription", {
          events: formatNumber(donorInventory?.userChanges?.events ?? 0, language),
          audio: formatNumber(donorInventory?.userChanges?.audioFiles?.length ?? 0, language),
          date: formatDate(baseline.timeMs, language),
        })
      : t("fmodMigration.scope.aggressiveDescription");

  const outputField = (
    <ProjectPathField
      field="output"
      title={t("fmodMigration.outputTitle")}
      helper={t("fmodMigration.outputHelper")}
      placeholder={t("fmodMigration.outputPlaceholder")}
      value={outputPath}
      disabled={busy}
      onChange={setOutputPath}
      onPick={() => void pick("output")}
      t={t}
    />
  );
  const directWarning = applyMode === "direct" && (
    <p className="qv-notice qv-notice--warning" data-testid="direct-warning">
      <TriangleAlert aria-hidden="true" />
      <span>{t("fmodMigration.applyDirectDescription")}</span>
    </p>
  );
  const applySwitch = <ApplyModeSwitch value={applyMode} disabled={busy} onChange={setApplyMode} t={t} />;

  const shownLeftBehind = useMemo(() => {
    const items = [...(plan?.leftBehind ?? [])];
    const listed = new Set(items.map((item) => item.relativePath));
    for (const path of replacePaths) {
      const remembered = replaceableItems.get(path);
      if (remembered && !listed.has(path)) items.push(remembered);
    }
    return items;
  }, [plan, replacePaths, replaceableItems]);
  const chosenReplace = useMemo(() => new Set(replacePaths), [replacePaths]);
  const excludedSet = useMemo(() => new Set(excludedEventPaths), [excludedEventPaths]);

  const runAnalyze = () =>
    void analyzeScope({ compare: true, selection: currentSelection, scope: effectiveScope, quiet: false });

  return (
    <div className="fade-enter-active qv-mig-scroll">
      <main ref={pageRef} className="qv-mig" aria-label={t("fmodMigration.navLabel")} data-mode={mode}>
        <h1 className="qv-mig-title qv-page-title">
          <QvMigrate aria-hidden="true" />
          {t("fmodMigration.title")}
        </h1>
        <section className="qv-mig-section" data-testid="projects">
          <div className="qv-mig-projects">
            <ProjectPathField
              field="target"
              title={t("fmodMigration.targetTitle")}
              helper={t("fmodMigration.targetHelper")}
              placeholder={t("fmodMigration.projectPlaceholder")}
              value={targetPath}
              disabled={busy}
              onChange={(value) => typeProjectPath("target", value)}
              onPick={() => void pick("target")}
              t={t}
            >
              <ProjectMeta inventory={targetInventory} language={language} t={t} />
            </ProjectPathField>
            <ProjectPathField
              field="donor"
              title={t("fmodMigration.donorTitle")}
              helper={t("fmodMigration.donorHelper")}
              placeholder={t("fmodMigration.projectPlaceholder")}
              value={donorPath}
              disabled={busy}
              onChange={(value) => typeProjectPath("donor", value)}
              onPick={() => void pick("donor")}
              t={t}
            >
              <ProjectMeta inventory={donorInventory} language={language} t={t} />
            </ProjectPathField>
          </div>
          <div className="qv-mig-row">
            <button
              type="button"
              className="qv-btn"
              data-action="load"
              disabled={!canLoad}
              onClick={() => void loadProjects()}
            >
              {busyFlags.analyzing && progress?.operation === "load" ? (
                <RefreshCw className="qv-spin" aria-hidden="true" />
              ) : (
                <ScanLine aria-hidden="true" />
              )}
              {t(
                busyFlags.analyzing && progress?.operation === "load"
                  ? "fmodMigration.loadingProjectsButton"
                  : "fmodMigration.loadProjectsButton",
              )}
            </button>
          </div>
        </section>
        {operationSection("load")}
        {views && bothLoaded && (
          <section className="qv-mig-section" data-testid="mode-section">
            <div className="qv-mig-row">
              <h2 className="qv-mig-section__title">{t("fmodMigration.mode.title")}</h2>
              <div className="qv-seg" role="radiogroup" aria-label={t("fmodMigration.mode.title")}>
                {(["simple", "advanced"] as const).map((value) => (
                  <button
                    key={value}
                    type="button"
                    role="radio"
                    data-mode={value}
                    aria-checked={mode === value}
                    className={`qv-seg__item${mode === value ? " is-active" : ""}`}
                    disabled={busy}
                    onClick={() => chooseMode(value)}
                  >
                    {t(`fmodMigration.mode.${value}`)}
                  </button>
                ))}
              </div>
            </div>
            {mode === "simple" ? (
              <>
                <p className="qv-mig-note" data-testid="simple-promise">
                  {t("fmodMigration.simple.promise")}
                  {applyMode === "copy" && baseline && (
                    <>
                      <br />
                      {t("fmodMigration.simple.copyNote")}
                    </>
                  )}
                </p>
                {baseline ? (
                  <>
                    <div className="qv-mig-row qv-mig-apply">
                      {applySwitch}
                      {applyMode === "copy" && <div className="qv-mig-row__fill">{outputField}</div>}
                      <button
                        type="button"
                        className="qv-btn"
                        data-action="migrate"
                        disabled={!canMigrate}
                        onClick={() => void migrateSimple()}
                      >
                        {busyFlags.migrating ? (
                          <RefreshCw className="qv-spin" aria-hidden="true" />
                        ) : (
                          <HardDrive aria-hidden="true" />
                        )}
                        {t(busyFlags.migrating ? "fmodMigration.simple.migrating" : "fmodMigration.simple.migrate")}
                      </button>
                    </div>
                    {directWarning}
                    {guardKey && <ErrorNotice>{t(guardKey)}</ErrorNotice>}
                  </>
                ) : (
                  <p className="qv-notice qv-notice--warning" data-testid="no-baseline">
                    <TriangleAlert aria-hidden="true" />
                    <span>{t("fmodMigration.simple.noBaseline")}</span>
                  </p>
                )}
              </>
            ) : (
              <p className="qv-mig-note">{t("fmodMigration.mode.advancedNote")}</p>
            )}
          </section>
        )}
        {views && bothLoaded && mode === "simple" && (
          <>
            {operationSection("analyze")}
            {operationSection("apply")}
            {nothingToBring && (
              <section className="qv-mig-section" data-testid="nothing-to-bring">
                <p className="qv-notice qv-notice--warning">
                  <TriangleAlert aria-hidden="true" />
                  <span>{t("fmodMigration.simple.nothingToBring")}</span>
                </p>
                <views.LeftBehindList items={plan?.leftBehind} replaceHint language={language} t={t} />
              </section>
            )}
          </>
        )}
        {views && bothLoaded && mode === "advanced" && (
          <>
            <views.ScopeSection
              effectiveScope={effectiveScope}
              hasBaseline={baseline !== undefined}
              leaveOut={leaveOut}
              scopeNote={scopeNote}
              scope={scope}
              disabled={busy}
              analyzeDisabled={!canAnalyze}
              analyzing={busyFlags.analyzing}
              onAnalyze={runAnalyze}
              onChangeScope={(value) => {
                setChosenScope(value);
                clearResults();
              }}
              onToggleKinds={(kinds) => {
                setLeaveOut((list) =>
                  kinds.some((kind) => list.includes(kind))
                    ? list.filter((k) => !kinds.includes(k))
                    : [...list, ...kinds],
                );
                clearResults();
              }}
              language={language}
              t={t}
            />
            {operationSection("analyze")}
            {plan && (
              <section className="qv-mig-section" data-testid="plan-section">
                <div className="qv-mig-row">
                  <h2 className="qv-mig-section__title">{t("fmodMigration.planTitle")}</h2>
                  <p className="qv-mig-plan-line qv-mig-row__fill" data-testid="plan-line">
                    {planLine}
                  </p>
                  <button
                    type="button"
                    className="qv-btn qv-btn--ghost qv-btn--sm"
                    data-action="details"
                    aria-expanded={detailsOpen}
                    onClick={() => setDetailsOpen((open) => !open)}
                  >
                    {detailsOpen ? <ChevronDown aria-hidden="true" /> : <ChevronRight aria-hidden="true" />}
                    {t("fmodMigration.details")}
                  </button>
                </div>
                <views.LeftBehindList
                  items={shownLeftBehind}
                  chosen={chosenReplace}
                  onToggleReplace={(path) => setReplacePaths((list) => toggleListItem(list, path))}
                  disabled={busy}
                  language={language}
                  t={t}
                />
                <views.EventChoices
                  events={eventChoices}
                  excluded={excludedSet}
                  onToggle={(path) => setExcludedEventPaths((list) => toggleListItem(list, path))}
                  disabled={busy}
                  language={language}
                  t={t}
                />
                {planApplied ? (
                  <div className="qv-mig-row" data-testid="plan-applied">
                    <p className="qv-notice qv-notice--warning">
                      <TriangleAlert aria-hidden="true" />
                      <span>{t("fmodMigration.plan.appliedDirect")}</span>
                    </p>
                    <button
                      type="button"
                      className="qv-btn"
                      data-action="update-plan"
                      disabled={!canAnalyze}
                      onClick={runAnalyze}
                    >
                      {t("fmodMigration.choices.update")}
                    </button>
                  </div>
                ) : (
                  stale && (
                    <div className="qv-mig-row" data-testid="stale">
                      <p className="qv-notice qv-notice--warning">
                        <TriangleAlert aria-hidden="true" />
                        <span>{t("fmodMigration.choices.stale")}</span>
                      </p>
                      <button
                        type="button"
                        className="qv-btn"
                        data-action="update-plan"
                        disabled={!canAnalyze}
                        onClick={runAnalyze}
                      >
                        {t("fmodMigration.choices.update")}
                      </button>
                    </div>
                  )
                )}
                <div className="qv-mig-row qv-mig-apply">
                  {applySwitch}
                  {applyMode === "copy" && <div className="qv-mig-row__fill">{outputField}</div>}
                  <button
                    type="button"
                    className="qv-btn"
                    data-action="apply"
                    disabled={!canApply}
                    onClick={() => void applyPlan(plan, applyMode, currentSelection, effectiveScope)}
                  >
                    {busyFlags.applying ? (
                      <RefreshCw className="qv-spin" aria-hidden="true" />
                    ) : (
                      <HardDrive aria-hidden="true" />
                    )}
                    {t(
                      busyFlags.applying
                        ? "fmodMigration.applyingButton"
                        : applyMode === "copy"
                          ? "fmodMigration.applyButton"
                          : "fmodMigration.applyDirectButton",
                    )}
                  </button>
                </div>
                {directWarning}
                {detailsOpen && <views.PlanDetails plan={plan} comparison={comparison} language={language} t={t} />}
              </section>
            )}
            {operationSection("apply")}
          </>
        )}
        {views && applyResult && (
          <views.ResultSection
            applyResult={applyResult}
            allCame={allCame}
            studioInfo={studioInfo}
            studioCheck={studioCheck}
            checking={busyFlags.checking}
            checkDisabled={busy}
            simple={mode === "simple"}
            summaryLine={mode === "simple" ? cameLine : undefined}
            onCheck={() => void runStudioCheck()}
            onOpenPath={(path) => void bridge.system.showItemInFolder(path).catch(() => false)}
            language={language}
            t={t}
          />
        )}
        {operationSection(
          "check",
          busyFlags.checking ? t("fmodMigration.studioCheck.hint", { version: studioInfo?.version ?? "" }) : undefined,
        )}
      </main>
    </div>
  );
}
