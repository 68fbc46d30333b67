import { useCallback, useEffect, useMemo, useReducer, useRef, useState } from "react";
import type { DesktopBridgeApi } from "../bridge";
import { formatDate, formatMegabytes, formatNumber, useLanguage, type Translate } from "../i18n";
import {
  setPartStatus,
  startOperation,
  type OperationKind,
  type OperationProgress,
  type ProgressLabels,
} from "../progress/model";
import type {
  ApplyMode,
  ApplyResult,
  EventSelection,
  MigrationPlan,
  ProjectComparison,
  ProjectInventory,
} from "../types/records";
import type { ApplyControlsProps } from "./ApplyControls";
import { useEventSelection } from "./eventSelection";
import { QvMigrate } from "./icons";
import { ModeSection } from "./ModeSection";
import { OperationSection } from "./OperationSection";
import { initialPageState, pageGates, pageReducer, type Busy } from "./pageState";
import { ProjectsSection } from "./ProjectsSection";
import type { StudioCheckReport } from "./ResultSection";
import {
  ALL_EVENTS_SELECTION,
  buildApplyPayload,
  composeSelection,
  filterInventoryEvents,
  guardMessageKey,
  isAllCame,
  planCounts,
  readStoredMode,
  replyPayload,
  storeMode,
  type PageMode,
  type Scope,
} from "./rules";
import "./migration.css";

export { ProjectMeta, ProjectPathField } from "./ProjectsSection";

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

interface AnalyzeOptions {
  compare: boolean;
  selection: EventSelection;
  scope: Scope;
  quiet: boolean;
}

/**
 * The migration page: the two projects, the simple and advanced flows, the result and its check.
 * Its state changes only through `pageReducer`; this component runs the engine calls that feed it
 * and lays out the sections.
 */
export function MigrationPage({ bridge }: { bridge: DesktopBridgeApi }) {
  const { language, t } = useLanguage();
  const [state, dispatch] = useReducer(pageReducer, undefined, () => initialPageState(readStoredMode()));
  const {
    mode,
    targetPath,
    donorPath,
    outputPath,
    applyMode,
    chosenScope,
    targetInventory,
    donorInventory,
    plan,
    applyResult,
    progress,
    error,
    studioInfo,
    targetChanged,
  } = state;
  const setBusy = (flag: keyof Busy, on: boolean) => dispatch({ type: "busy", flag, on });
  const clearResults = useCallback(() => dispatch({ type: "clearResults" }), []);

  const bothLoaded = targetInventory !== undefined && donorInventory !== undefined;
  const views = useLaterViews(bothLoaded);
  const baseline = donorInventory?.baseline ?? undefined;
  const effectiveScope: Scope = baseline ? chosenScope : "aggressive";
  const scope = useEventSelection(targetInventory, donorInventory, effectiveScope === "changes", clearResults);
  const currentSelection = useMemo(
    () =>
      composeSelection(scope.selection, state.excludedEventPaths, state.leaveOut, state.replacePaths, effectiveScope),
    [scope.selection, state.excludedEventPaths, state.leaveOut, state.replacePaths, effectiveScope],
  );
  const guardKey = guardMessageKey(targetPath, donorPath, outputPath, applyMode);
  const { busy, stale, planApplied, canLoad, canAnalyze, canApply, canMigrate } = pageGates(
    state,
    currentSelection,
    scope.ready,
    guardKey,
  );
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

  useEffect(() => bridge.fmodMigration.onProgress((record) => dispatch({ type: "progressEvent", record })), [bridge]);

  useEffect(() => {
    const timer = window.setTimeout(preloadMigrationViews, VIEWS_PRELOAD_DELAY_MS);
    return () => window.clearTimeout(timer);
  }, []);

  // A studio info answer belongs to the result it was asked for; a newer result throws it away.
  const resultGeneration = useRef(0);
  useEffect(() => {
    const generation = ++resultGeneration.current;
    dispatch({ type: "resultChanged" });
    if (applyResult?.applyMode !== "copy") return;
    bridge.fmodMigration.studioInfo().then(
      (info) => {
        if (resultGeneration.current === generation) dispatch({ type: "studioInfo", info });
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

  const started = (operation: OperationKind, running?: string, rereadTarget = false): OperationProgress | undefined => {
    const progress = startOperation(operation, labels, applyMode, undefined, { rereadTarget });
    return running ? setPartStatus(progress, running, "running") : progress;
  };

  const failOperation = (failure: unknown, fallbackKey: string) => {
    // Only a failed reply carries a text worth showing; a call the host refused shows the step's own.
    const message = failure instanceof ReplyFailure && failure.message !== "" ? failure.message : t(fallbackKey);
    if (!(failure instanceof ReplyFailure)) console.warn("Engine call failed:", failure);
    dispatch({ type: "failed", message });
  };

  /** The payload of a good reply, or a failure carrying the engine's text or the step's own. */
  const payloadOf = <T,>(reply: unknown, key: string, fallbackKey: string): T => {
    const result = replyPayload<T>(reply, key);
    if (result.ok) return result.value;
    throw new ReplyFailure(result.error || t(fallbackKey));
  };

  async function loadProjects() {
    if (!canLoad) return;
    setBusy("analyzing", true);
    scope.reset();
    dispatch({ type: "loadStarted", progress: started("load") });
    try {
      const target = payloadOf<ProjectInventory>(
        await bridge.fmodMigration.analyzeProject({ label: "target", projectPath: targetPath.trim() }),
        "inventory",
        "fmodMigration.error.target",
      );
      dispatch({ type: "targetLoaded", inventory: target });
      const donor = payloadOf<ProjectInventory>(
        await bridge.fmodMigration.analyzeProject({ label: "donor", projectPath: donorPath.trim() }),
        "inventory",
        "fmodMigration.error.donor",
      );
      dispatch({ type: "donorLoaded", inventory: donor });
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
    const reread = targetChanged;
    dispatch({ type: "analyzeStarted", progress: started("analyze", reread ? "target-analysis" : "compare", reread) });
    try {
      let target = targetInventory;
      if (reread) {
        target = payloadOf<ProjectInventory>(
          await bridge.fmodMigration.analyzeProject({ label: "target", projectPath: targetPath.trim() }),
          "inventory",
          "fmodMigration.error.target",
        );
        dispatch({ type: "targetReread", inventory: target });
      }
      if (compare) {
        const all = scope.mode === "all";
        const targetSide = all ? target : filterInventoryEvents(target, scope.targetEventPaths ?? new Set());
        const donorSide =
          all && planScope !== "changes"
            ? donorInventory
            : filterInventoryEvents(donorInventory, scope.donorEventPaths ?? new Set());
        const comparison = payloadOf<ProjectComparison>(
          await bridge.fmodMigration.compareProjects({ targetInventory: targetSide, donorInventory: donorSide }),
          "comparison",
          "fmodMigration.error.compare",
        );
        dispatch({ type: "compared", comparison });
      }
      dispatch({ type: "planning" });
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
      dispatch({ type: "planned", plan: made, selection });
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
      dispatch({ type: "refused", message: t("fmodMigration.error.outputRequired") });
      return false;
    }
    setBusy("applying", true);
    dispatch({ type: "applyStarted", progress: startOperation("apply", progressLabels(t, mode), mode) });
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
      dispatch({ type: "applied", result, allCame: isAllCame(planScope, selection) });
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
    dispatch({ type: "nothingToBring", on: false });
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
        dispatch({ type: "nothingToBring", on: true });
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
    dispatch({ type: "checkStarted", progress: started("check", "studio") });
    try {
      const report = payloadOf<StudioCheckReport>(
        await bridge.fmodMigration.studioCheck(),
        "check",
        "fmodMigration.error.studioCheck",
      );
      dispatch({ type: "checked", report });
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
    if (field === "output") dispatch({ type: "path", field, value: chosen });
    else typeProjectPath(field, chosen);
  }

  const typeProjectPath = (field: "target" | "donor", value: string) => {
    dispatch({ type: "path", field, value });
    scope.reset();
  };

  const chooseMode = (next: PageMode) => {
    dispatch({ type: "pageMode", mode: next });
    storeMode(next);
  };

  const operationSection = (operation: OperationKind, note?: string) => (
    <OperationSection
      operation={operation}
      progress={progress}
      error={error}
      note={note}
      onCancel={() => void bridge.fmodMigration.cancel().catch(() => false)}
      language={language}
      t={t}
    />
  );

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

  const apply: ApplyControlsProps = {
    applyMode,
    outputPath,
    disabled: busy,
    onApplyMode: (next) => dispatch({ type: "applyMode", mode: next }),
    onOutputPath: (value) => dispatch({ type: "path", field: "output", value }),
    onPickOutput: () => void pick("output"),
    t,
  };

  const runAnalyze = () =>
    void analyzeScope({ compare: true, selection: currentSelection, scope: effectiveScope, quiet: false });

  return (
    <div className="fade-enter-active qv-mig-scroll">
      <main ref={pageRef} className="qv-mig" aria-label={t("fmodMigration.navLabel")} data-mode={mode}>
        <h1 className="qv-mig-title qv-page-title">
          <QvMigrate aria-hidden="true" />
          {t("fmodMigration.title")}
        </h1>
        <ProjectsSection
          targetPath={targetPath}
          donorPath={donorPath}
          targetInventory={targetInventory}
          donorInventory={donorInventory}
          disabled={busy}
          canLoad={canLoad}
          loading={state.busy.analyzing && progress?.operation === "load"}
          onType={typeProjectPath}
          onPick={(field) => void pick(field)}
          onLoad={() => void loadProjects()}
          language={language}
          t={t}
        />
        {operationSection("load")}
        {views && bothLoaded && (
          <ModeSection
            mode={mode}
            hasBaseline={baseline !== undefined}
            apply={apply}
            canMigrate={canMigrate}
            migrating={state.busy.migrating}
            guardKey={guardKey}
            onMode={chooseMode}
            onMigrate={() => void migrateSimple()}
            t={t}
          />
        )}
        {views && bothLoaded && mode === "simple" && (
          <>
            {operationSection("analyze")}
            {operationSection("apply")}
            {state.nothingToBring && <views.NothingToBringSection plan={plan} language={language} t={t} />}
          </>
        )}
        {views && bothLoaded && mode === "advanced" && (
          <>
            <views.ScopeSection
              effectiveScope={effectiveScope}
              hasBaseline={baseline !== undefined}
              leaveOut={state.leaveOut}
              scopeNote={scopeNote}
              scope={scope}
              disabled={busy}
              analyzeDisabled={!canAnalyze}
              analyzing={state.busy.analyzing}
              onAnalyze={runAnalyze}
              onChangeScope={(value) => dispatch({ type: "scope", scope: value })}
              onToggleKinds={(kinds) => dispatch({ type: "toggleKinds", kinds })}
              language={language}
              t={t}
            />
            {operationSection("analyze")}
            {plan && (
              <views.PlanSection
                plan={plan}
                comparison={state.comparison}
                planLine={planLine}
                detailsOpen={state.detailsOpen}
                replacePaths={state.replacePaths}
                replaceableItems={state.replaceableItems}
                eventChoices={state.eventChoices}
                excludedEventPaths={state.excludedEventPaths}
                stale={stale}
                planApplied={planApplied}
                canAnalyze={canAnalyze}
                canApply={canApply}
                applying={state.busy.applying}
                apply={apply}
                onToggleDetails={() => dispatch({ type: "toggleDetails" })}
                onToggleReplace={(path) => dispatch({ type: "toggleReplace", path })}
                onToggleEvent={(path) => dispatch({ type: "toggleEvent", path })}
                onUpdatePlan={runAnalyze}
                onApply={() => void applyPlan(plan, applyMode, currentSelection, effectiveScope)}
                language={language}
                t={t}
              />
            )}
            {operationSection("apply")}
          </>
        )}
        {views && applyResult && (
          <views.ResultSection
            applyResult={applyResult}
            allCame={state.allCame}
            studioInfo={studioInfo}
            studioCheck={state.studioCheck}
            checking={state.busy.checking}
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
          state.busy.checking ? t("fmodMigration.studioCheck.hint", { version: studioInfo?.version ?? "" }) : undefined,
        )}
      </main>
    </div>
  );
}
