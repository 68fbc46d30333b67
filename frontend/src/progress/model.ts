import type { ApplyMode, ProgressRecord } from "../types/records";

export type OperationKind = "load" | "analyze" | "apply" | "check";
export type PartStatus = "pending" | "running" | "done";
export type Outcome = "done" | "cancelled" | "error";

export interface ProgressStep {
  phase: string;
  current?: number;
  total?: number;
  fraction: number;
}

export interface ProgressPart {
  key: string;
  label: string;
  weight: number;
  status: PartStatus;
  startedAt?: number;
  finishedAt?: number;
  step?: ProgressStep;
  current?: number;
  total?: number;
}

export interface OperationProgress {
  operation: OperationKind;
  applyMode?: ApplyMode;
  parts: ProgressPart[];
  startedAt: number;
  finishedAt?: number;
  outcome?: Outcome;
}

/** The shown names of the parts, filled by the page from its texts. */
export interface ProgressLabels {
  target: string;
  donor: string;
  compare: string;
  plan: string;
  targetAnalysis: string;
  donorAnalysis: string;
  copy: string;
  applyFiles: string;
  validate: string;
  validateDirect: string;
  studio: string;
}

export type Clock = () => number;
const systemClock: Clock = () => Date.now();

type PartSpec = [key: string, label: keyof ProgressLabels, weight: number];

/** How an operation starts beyond its kind. */
export interface OperationOptions {
  /** The new project changed on disk since it was read, so the analyze reads it again first. */
  rereadTarget?: boolean;
}

function partSpecs(operation: OperationKind, applyMode?: ApplyMode, options: OperationOptions = {}): PartSpec[] {
  switch (operation) {
    case "load":
      return [
        ["target", "target", 50],
        ["donor", "donor", 50],
      ];
    case "analyze":
      if (options.rereadTarget)
        return [
          ["target-analysis", "targetAnalysis", 50],
          ["compare", "compare", 5],
          ["plan", "plan", 45],
        ];
      return [
        ["compare", "compare", 5],
        ["plan", "plan", 95],
      ];
    case "check":
      return [["studio", "studio", 100]];
    case "apply": {
      const direct = applyMode === "direct";
      const specs: PartSpec[] = [
        ["target-analysis", "targetAnalysis", 6],
        ["donor-analysis", "donorAnalysis", 6],
        ["plan", "plan", 2],
      ];
      if (!direct) specs.push(["copy-target", "copy", 55]);
      specs.push(["apply-files", "applyFiles", 22], ["validate-output", direct ? "validateDirect" : "validate", 9]);
      return specs;
    }
  }
}

export const ANALYSIS_STAGE_WEIGHTS: readonly (readonly [string, number])[] = [
  ["folders", 1],
  ["event-index", 25],
  ["banks", 1],
  ["assets", 20],
  ["cache", 1],
  ["audio-tables", 2],
  ["events", 1],
  ["refs", 49],
];

export const PLAN_STAGE_RANGES: Readonly<Record<string, readonly [number, number]>> = {
  "plan-references": [0, 0.3],
  "plan-compare": [0.3, 1],
};

export function startOperation(
  operation: OperationKind,
  labels: ProgressLabels,
  applyMode?: ApplyMode,
  now: Clock = systemClock,
  options: OperationOptions = {},
): OperationProgress {
  const progress: OperationProgress = {
    operation,
    parts: partSpecs(operation, applyMode, options).map(([key, label, weight]) => ({
      key,
      label: labels[label],
      weight,
      status: "pending",
    })),
    startedAt: now(),
  };
  if (operation === "apply") progress.applyMode = applyMode === "direct" ? "direct" : "copy";
  return progress;
}

function closed(part: ProgressPart, at: number): ProgressPart {
  const { step: _dropped, ...rest } = part;
  return { ...rest, status: "done", finishedAt: part.finishedAt ?? at };
}

/** Applies a change to one part; every earlier unfinished part is closed on the way. */
export function updatePart(
  progress: OperationProgress,
  key: string,
  change: Partial<ProgressPart>,
  now: Clock = systemClock,
): OperationProgress {
  const index = progress.parts.findIndex((part) => part.key === key);
  if (index < 0) return progress;
  const at = now();
  const parts = progress.parts.map((part, i) => {
    if (i < index) return part.status === "done" ? part : closed(part, at);
    if (i > index) return part;
    const changed: ProgressPart = { ...part, startedAt: part.startedAt ?? at, ...change };
    if ("step" in change && change.step === undefined) delete changed.step;
    return changed.status === "done" ? closed(changed, at) : changed;
  });
  return { ...progress, parts };
}

export function setPartStatus(
  progress: OperationProgress | undefined,
  key: string,
  status: PartStatus,
  now: Clock = systemClock,
): OperationProgress | undefined {
  return progress ? updatePart(progress, key, { status }, now) : undefined;
}

const hasTotal = (total: number | undefined): total is number => typeof total === "number" && total !== 0;

export function analysisStageFraction(record: ProgressRecord): number {
  const index = ANALYSIS_STAGE_WEIGHTS.findIndex(([key]) => key === record.stageKey);
  if (index < 0) return 0;
  const before = ANALYSIS_STAGE_WEIGHTS.slice(0, index).reduce((sum, [, weight]) => sum + weight, 0);
  const weight = ANALYSIS_STAGE_WEIGHTS[index][1];
  const r = record.done === true ? 1 : hasTotal(record.total) ? Math.min(1, (record.current ?? 0) / record.total) : 0;
  return (before + weight * r) / 100;
}

export function planStageFraction(record: ProgressRecord): number {
  const key = record.stageKey ?? "";
  const [start, end] = Object.hasOwn(PLAN_STAGE_RANGES, key) ? PLAN_STAGE_RANGES[key] : [0, 0];
  const r = hasTotal(record.total) ? Math.min(1, (record.current ?? 0) / record.total) : 0;
  return start + (end - start) * r;
}

function stepOf(record: ProgressRecord): ProgressStep | undefined {
  const base = { phase: record.phase, current: record.current, total: record.total };
  if (record.workflow === "analysis") return { ...base, fraction: analysisStageFraction(record) };
  if (record.workflow === "plan") return { ...base, fraction: planStageFraction(record) };
  return undefined;
}

const ANALYSIS_PART_OF_APPLY: Readonly<Record<string, string>> = {
  target: "target-analysis",
  donor: "donor-analysis",
  output: "validate-output",
};

/** Folds one engine record into the progress of the operation that started the job. */
export function applyProgressEvent(
  progress: OperationProgress | undefined,
  record: ProgressRecord,
  now: Clock = systemClock,
): OperationProgress | undefined {
  if (!progress || progress.outcome) return progress;
  const step = stepOf(record);
  const label = record.label ?? "";
  switch (progress.operation) {
    case "analyze":
      if (record.workflow === "plan") return updatePart(progress, "plan", { status: "running", step }, now);
      // Only an analyze that reads the changed new project again has this part.
      if (record.workflow === "analysis" && label === "target")
        return updatePart(progress, "target-analysis", { status: "running", step }, now);
      return progress;
    case "load": {
      if (record.workflow !== "analysis" || (label !== "target" && label !== "donor")) return progress;
      const finished = record.stageKey === "refs" && hasTotal(record.total) && record.current === record.total;
      return updatePart(progress, label, { step, status: finished ? "done" : "running" }, now);
    }
    case "apply":
      if (record.workflow === "apply" && record.stageKey) {
        const keepStep = record.current === undefined || record.current === 0;
        const part = progress.parts.find((p) => p.key === record.stageKey);
        return updatePart(
          progress,
          record.stageKey,
          {
            current: record.current,
            total: record.total,
            status: record.done === true ? "done" : "running",
            step: keepStep ? part?.step : undefined,
          },
          now,
        );
      }
      if (record.workflow === "analysis" && Object.hasOwn(ANALYSIS_PART_OF_APPLY, label)) {
        return updatePart(progress, ANALYSIS_PART_OF_APPLY[label], { status: "running", step }, now);
      }
      return progress;
    default:
      return progress;
  }
}

export function finishOperation(
  progress: OperationProgress | undefined,
  outcome: Outcome,
  now: Clock = systemClock,
): OperationProgress | undefined {
  if (!progress) return undefined;
  const at = now();
  const parts = outcome === "done" ? progress.parts.map((part) => closed(part, at)) : progress.parts;
  return { ...progress, parts, finishedAt: at, outcome };
}

export function partFraction(part: ProgressPart): number {
  if (part.status === "done") return 1;
  if (part.status === "pending") return 0;
  if (part.key === "validate-output") {
    if (part.step) return part.step.fraction * 0.5;
    if (hasTotal(part.total) && hasTotal(part.current)) return 0.5 + Math.min(1, part.current / part.total) * 0.5;
    return 0;
  }
  if (part.step) return part.step.fraction;
  if (hasTotal(part.total)) return Math.min(1, (part.current ?? 0) / part.total);
  return 0;
}

/** Halves go up; Math.round already does that for the non-negative values used here. */
const roundHalfUp = (value: number) => Math.floor(value + 0.5);

export function operationPercent(progress: OperationProgress): number {
  if (progress.outcome === "done") return 100;
  const weights = progress.parts.reduce((sum, part) => sum + part.weight, 0) || 1;
  const filled = progress.parts.reduce((sum, part) => sum + part.weight * partFraction(part), 0);
  return Math.min(99, roundHalfUp((filled / weights) * 100));
}

export function canCancel(progress: OperationProgress | undefined): boolean {
  if (!progress || progress.outcome) return false;
  if (progress.operation !== "apply" || progress.applyMode !== "direct") return true;
  // A direct apply starts changing the new project with its file stage; the engine then no
  // longer honours a cancel.
  const pending = (key: string) => progress.parts.find((part) => part.key === key)?.status === "pending";
  return pending("apply-files") && pending("validate-output");
}

export function formatElapsed(ms: number): string {
  const seconds = Math.max(0, roundHalfUp(ms / 1000));
  const minutes = Math.floor(seconds / 60);
  return minutes > 0 ? `${minutes}:${String(seconds % 60).padStart(2, "0")}` : `${seconds}s`;
}

export const PHASE_KEYS: Readonly<Record<string, string>> = {
  "Analisando projeto novo": "fmodMigration.phase.target",
  "Analisando projeto antigo": "fmodMigration.phase.donor",
  "Analise concluida": "fmodMigration.phase.done",
  "Aplicando arquivos de AudioTable": "fmodMigration.phase.applyingFiles",
  "Aplicando arquivos planejados": "fmodMigration.phase.applyingPlannedFiles",
  "Comparando com o projeto novo": "fmodMigration.phase.planCompare",
  "Comparando eventos": "fmodMigration.phase.compare",
  "Conferindo o plano": "fmodMigration.phase.planCheck",
  "Copiando projeto novo": "fmodMigration.phase.copyTarget",
  "Criando plano de migracao": "fmodMigration.phase.plan",
  "Indexando AudioTables": "fmodMigration.phase.indexTables",
  "Lendo assets": "fmodMigration.phase.assets",
  "Lendo bancos e AudioTables": "fmodMigration.phase.banks",
  "Lendo cache": "fmodMigration.phase.cache",
  "Lendo eventos": "fmodMigration.phase.events",
  "Lendo indice de eventos": "fmodMigration.phase.eventIndex",
  "Lendo pastas de eventos": "fmodMigration.phase.folders",
  "Restaurando o projeto de uma aplicacao interrompida": "fmodMigration.phase.restoreProject",
  "Validando copia migrada": "fmodMigration.phase.validate",
  "Validando projeto alterado": "fmodMigration.phase.validateDirect",
  "Verificando referencias de audio": "fmodMigration.phase.refs",
  "Verificando referencias dos eventos": "fmodMigration.phase.planReferences",
};

export function translatePhase(t: (key: string) => string, phase: string): string {
  return Object.hasOwn(PHASE_KEYS, phase) ? t(PHASE_KEYS[phase]) : phase;
}
