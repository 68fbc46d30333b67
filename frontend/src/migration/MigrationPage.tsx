import { FolderOpen } from "lucide-react";
import { useEffect, useMemo, useState } from "react";
import type { DesktopBridgeApi } from "../bridge";
import { translateEngineMessage } from "../engine-text/messages";
import { formatMegabytes, formatNumber, useLanguage, type Translate } from "../i18n";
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
import type { MigrationPlan, ProjectInventory } from "../types/records";

// The engine's word for a job stopped by the user; it becomes the cancelled state, never a message.
const CANCELLED = "FMOD_CANCELLED";

type Notice = { kind: "error" | "info"; text: string };

function progressLabels(t: Translate): ProgressLabels {
  return {
    target: t("fmodMigration.targetTitle"),
    donor: t("fmodMigration.donorTitle"),
    compare: t("fmodMigration.phase.compare"),
    plan: t("fmodMigration.phase.plan"),
    targetAnalysis: t("fmodMigration.phase.target"),
    donorAnalysis: t("fmodMigration.phase.donor"),
    copy: t("fmodMigration.phase.copyTarget"),
    applyFiles: t("fmodMigration.phase.applyingPlannedFiles"),
    validate: t("fmodMigration.phase.validate"),
    validateDirect: t("fmodMigration.phase.validateDirect"),
    studio: t("fmodMigration.studioCheck.button"),
  };
}

/** An inventory stand-in that carries only the path typed in, so the engine can judge the request. */
function pathOnly(label: string, projectPath: string): ProjectInventory {
  return { label, projectPath, events: {} } as unknown as ProjectInventory;
}

interface FieldProps {
  id: string;
  title: string;
  helper: string;
  placeholder: string;
  value: string;
  meta?: string;
  onChange: (value: string) => void;
  onPick: () => void;
  disabled: boolean;
}

function FolderField({ id, title, helper, placeholder, value, meta, onChange, onPick, disabled }: FieldProps) {
  const { t } = useLanguage();
  return (
    <div className="qv-project-field">
      <label className="qv-label" htmlFor={id}>
        {title}
      </label>
      <p className="qv-project-field__helper">{helper}</p>
      <div className="qv-project-field__row">
        <div className="qv-field-wrap">
          <FolderOpen aria-hidden="true" />
          <input id={id} className="qv-field" value={value} placeholder={placeholder} onChange={(e) => onChange(e.target.value)} />
        </div>
        <button type="button" className="qv-btn qv-btn--tool" onClick={onPick} disabled={disabled}>
          {t("common.select")}
        </button>
      </div>
      {meta !== undefined && <p className="qv-meta">{meta}</p>}
    </div>
  );
}

/** The foundation's migration view: the project fields, the four engine operations and their progress. */
export function MigrationPage({ bridge }: { bridge: DesktopBridgeApi }) {
  const { language, t } = useLanguage();
  const [paths, setPaths] = useState({ target: "", donor: "", output: "" });
  const [inventories, setInventories] = useState<{ target?: ProjectInventory; donor?: ProjectInventory }>({});
  const [plan, setPlan] = useState<MigrationPlan>();
  const [progress, setProgress] = useState<OperationProgress>();
  const [notice, setNotice] = useState<Notice>();
  const running = progress !== undefined && progress.outcome === undefined;
  const labels = useMemo(() => progressLabels(t), [t]);

  useEffect(() => bridge.fmodMigration.onProgress((record) => setProgress((p) => applyProgressEvent(p, record))), [bridge]);

  const begin = (operation: OperationKind, first?: string) => {
    setNotice(undefined);
    let started: OperationProgress | undefined = startOperation(operation, labels, "copy");
    if (first) started = setPartStatus(started, first, "running");
    setProgress(started);
  };
  const end = (error?: string) => {
    if (error === undefined) {
      setProgress((p) => finishOperation(p, "done"));
    } else if (error.trim() === CANCELLED) {
      setProgress((p) => finishOperation(p, "cancelled"));
    } else {
      setProgress((p) => finishOperation(p, "error"));
      setNotice({ kind: "error", text: translateEngineMessage(t, error) });
    }
  };
  const failure = (error: unknown) => end(error instanceof Error ? error.message : String(error));

  async function load() {
    begin("load");
    try {
      const target = await bridge.fmodMigration.analyzeProject({ label: "target", projectPath: paths.target });
      if (!target.success) return end(target.error);
      const donor = await bridge.fmodMigration.analyzeProject({ label: "donor", projectPath: paths.donor });
      if (!donor.success) return end(donor.error);
      setInventories({ target: target.inventory, donor: donor.inventory });
      end();
      void bridge.notifications.show({ title: t("fmodMigration.title"), body: t("fmodMigration.notification.projectsLoaded") });
    } catch (error) {
      failure(error);
    }
  }

  async function analyze() {
    begin("analyze", "compare");
    const targetInventory = inventories.target ?? pathOnly("target", paths.target);
    const donorInventory = inventories.donor ?? pathOnly("donor", paths.donor);
    try {
      const comparison = await bridge.fmodMigration.compareProjects({ donorInventory, targetInventory });
      if (!comparison.success) return end(comparison.error);
      setProgress((p) => setPartStatus(p, "plan", "running"));
      const reply = await bridge.fmodMigration.createPlan({ donorInventory, targetInventory, eventSelection: null, scope: "aggressive" });
      if (!reply.success) return end(reply.error);
      setPlan(reply.plan);
      end();
      const summary = reply.plan.summary;
      setNotice({
        kind: "info",
        text: `${t("fmodMigration.plan.operations")}: ${formatNumber(summary.operations, language)} · ${formatMegabytes(summary.bytesToCopy, language)}`,
      });
    } catch (error) {
      failure(error);
    }
  }

  async function apply() {
    begin("apply");
    try {
      const reply = await bridge.fmodMigration.applyMigration({
        applyMode: "copy",
        donorProjectPath: paths.donor,
        eventSelection: null,
        outputRootPath: paths.output,
        planId: plan?.id,
        scope: "aggressive",
        targetProjectPath: paths.target,
      });
      if (!reply.success) return end(reply.error);
      end();
      const validation = reply.result.validation;
      setNotice({
        kind: "info",
        text: t("fmodMigration.validation.allGood", { events: formatNumber(validation.transplantedEventCount, language) }),
      });
    } catch (error) {
      failure(error);
    }
  }

  async function check() {
    begin("check", "studio");
    try {
      const reply = await bridge.fmodMigration.studioCheck();
      if (!reply.success) return end(reply.error);
      end();
    } catch (error) {
      failure(error);
    }
  }

  async function pick(field: "target" | "donor" | "output") {
    const title = field === "output" ? t("fmodMigration.dialog.selectOutput") : t("fmodMigration.dialog.selectProject");
    const chosen = field === "output" ? await bridge.fmodMigration.selectOutputFolder(title) : await bridge.fmodMigration.selectProjectFolder(title);
    if (typeof chosen === "string") setPaths((p) => ({ ...p, [field]: chosen }));
  }

  const countLine = (inventory?: ProjectInventory) =>
    t("fmodMigration.count.events", { count: formatNumber(inventory?.summary.eventCount ?? 0, language) });

  return (
    <main className="qv-mig" aria-label={t("fmodMigration.navLabel")}>
      <h1 className="qv-page-title">{t("fmodMigration.title")}</h1>
      <div className="qv-mig__fields">
        <FolderField
          id="qv-target-path"
          title={t("fmodMigration.targetTitle")}
          helper={t("fmodMigration.targetHelper")}
          placeholder={t("fmodMigration.projectPlaceholder")}
          value={paths.target}
          meta={countLine(inventories.target)}
          onChange={(target) => setPaths((p) => ({ ...p, target }))}
          onPick={() => void pick("target")}
          disabled={running}
        />
        <FolderField
          id="qv-donor-path"
          title={t("fmodMigration.donorTitle")}
          helper={t("fmodMigration.donorHelper")}
          placeholder={t("fmodMigration.projectPlaceholder")}
          value={paths.donor}
          meta={countLine(inventories.donor)}
          onChange={(donor) => setPaths((p) => ({ ...p, donor }))}
          onPick={() => void pick("donor")}
          disabled={running}
        />
        <FolderField
          id="qv-output-path"
          title={t("fmodMigration.outputTitle")}
          helper={t("fmodMigration.outputHelper")}
          placeholder={t("fmodMigration.outputPlaceholder")}
          value={paths.output}
          onChange={(output) => setPaths((p) => ({ ...p, output }))}
          onPick={() => void pick("output")}
          disabled={running}
        />
      </div>
      <div className="qv-mig__actions">
        <button type="button" className="qv-btn" data-action="load" disabled={running} onClick={() => void load()}>
          {t("fmodMigration.loadProjectsButton")}
        </button>
        <button type="button" className="qv-btn" data-action="analyze" disabled={running} onClick={() => void analyze()}>
          {t("fmodMigration.analyzeButton")}
        </button>
        <button type="button" className="qv-btn" data-action="apply" disabled={running} onClick={() => void apply()}>
          {t("fmodMigration.applyButton")}
        </button>
        <button type="button" className="qv-btn qv-btn--tool" data-action="check" disabled={running} onClick={() => void check()}>
          {t("fmodMigration.studioCheck.button")}
        </button>
      </div>
      {progress && (
        <ProgressPanel progress={progress} language={language} t={t} onCancel={() => void bridge.fmodMigration.cancel()} />
      )}
      {notice && (
        <div className={`qv-notice${notice.kind === "error" ? " qv-notice--error" : ""}`} role={notice.kind === "error" ? "alert" : "status"}>
          {notice.text}
        </div>
      )}
    </main>
  );
}
