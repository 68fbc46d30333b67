import { FileText, ListChecks, RefreshCw, TriangleAlert } from "lucide-react";
import { formatNumber, type Translate } from "../i18n";
import { formatElapsed } from "../progress/model";
import type { ApplyResult, StudioInfo } from "../types/records";
import { QvFolder } from "./icons";
import { LeftBehindList } from "./LeftBehindList";

/** The FMOD Studio check report as the page reads it. */
export interface StudioCheckReport {
  version?: string;
  checked?: number;
  sounds?: number;
  seconds?: number;
  counts?: { notFound?: number; noAudio?: number; missingAsset?: number };
  errors?: string[];
}

export interface ResultSectionProps {
  applyResult: ApplyResult;
  allCame: boolean;
  studioInfo?: StudioInfo;
  studioCheck?: StudioCheckReport;
  checking: boolean;
  checkDisabled: boolean;
  simple: boolean;
  summaryLine?: string;
  onOpenPath: (path: string) => void;
  onCheck: () => void;
  language: string;
  t: Translate;
}

export type StudioOutcome =
  | { kind: "notInstalled"; version: string }
  | { kind: "problems"; notFound: number; noAudio: number; missingAsset: number; version: string }
  | { kind: "incomplete"; error: string; version: string }
  | { kind: "ok"; version: string; checked: number; sounds: number; seconds: number };

/** Which one FMOD Studio text the view shows, if any. */
export function studioOutcome(
  info: StudioInfo | undefined,
  check: StudioCheckReport | undefined,
): StudioOutcome | undefined {
  if (info && !info.found && info.wanted) return { kind: "notInstalled", version: info.wanted };
  if (!check) return undefined;
  const version = check.version ?? "";
  const notFound = check.counts?.notFound ?? 0;
  const noAudio = check.counts?.noAudio ?? 0;
  const missingAsset = check.counts?.missingAsset ?? 0;
  if (notFound + noAudio + missingAsset > 0) return { kind: "problems", notFound, noAudio, missingAsset, version };
  const errors = check.errors ?? [];
  if (errors.length > 0) return { kind: "incomplete", error: errors[0], version };
  return { kind: "ok", version, checked: check.checked ?? 0, sounds: check.sounds ?? 0, seconds: check.seconds ?? 0 };
}

export function validationFindings(result: ApplyResult) {
  const v = result.validation;
  const missingReferences = (v?.transplantedEventsWithMissingReferences ?? []).length;
  const different = (v?.transplantedEventCount ?? 0) - (v?.transplantedEventsExactMatch ?? 0);
  const surfaceUnchanged = v?.eventSurfaceUnchanged === true;
  const malformed = (v?.malformedMetadataFiles ?? []).length;
  const dangling = (v?.danglingReferences ?? []).length;
  const missingAssets = (v?.missingAssetFiles ?? []).length;
  const clean = missingReferences === 0 && different === 0 && malformed === 0 && dangling === 0 && missingAssets === 0;
  return {
    missingReferences,
    different,
    surfaceUnchanged,
    malformed,
    dangling,
    missingAssets,
    allGood: surfaceUnchanged && clean,
  };
}

function Warning({ children, testId }: { children: string; testId: string }) {
  return (
    <p className="qv-notice qv-notice--warning" data-testid={testId}>
      <TriangleAlert aria-hidden="true" />
      <span>{children}</span>
    </p>
  );
}

export function ResultSection(props: ResultSectionProps) {
  const { applyResult: result, studioInfo, studioCheck, checking, language, t } = props;
  const { missingReferences, different, surfaceUnchanged, malformed, dangling, missingAssets, allGood } =
    validationFindings(result);
  const leftBehind = result.leftBehind ?? [];
  const outcome = studioOutcome(studioInfo, studioCheck);
  const n = (value: number) => formatNumber(value, language);
  return (
    <section className={`qv-mig-section qv-mig-result${allGood ? "" : " is-warning"}`} data-testid="result">
      <div className="qv-mig-row">
        <h2 className="qv-mig-section__title">{t("fmodMigration.applyResultTitle")}</h2>
        <div className="qv-mig-actions">
          <button
            type="button"
            className="qv-btn qv-btn--tool"
            data-action="open-output"
            onClick={() => props.onOpenPath(result.appliedProjectPath)}
          >
            <QvFolder aria-hidden="true" />
            {t(result.applyMode === "copy" ? "fmodMigration.openOutput" : "fmodMigration.openAppliedProject")}
          </button>
          <button
            type="button"
            className="qv-btn qv-btn--tool"
            data-action="open-manifest"
            onClick={() => props.onOpenPath(result.manifestPath)}
          >
            <FileText aria-hidden="true" />
            {t("fmodMigration.openManifest")}
          </button>
          {studioInfo?.found === true && (
            <button
              type="button"
              className="qv-btn"
              data-action="studio-check"
              disabled={props.checkDisabled}
              onClick={props.onCheck}
            >
              {checking ? <RefreshCw className="qv-spin" aria-hidden="true" /> : <ListChecks aria-hidden="true" />}
              {t("fmodMigration.studioCheck.button")}
            </button>
          )}
        </div>
      </div>
      {props.summaryLine && <p className="qv-mig-plan-line">{props.summaryLine}</p>}
      {allGood && (
        <p className="qv-mig-plan-line" data-testid="all-good">
          {t("fmodMigration.validation.allGood", { events: n(result.validation.transplantedEventCount ?? 0) })}
        </p>
      )}
      <LeftBehindList items={leftBehind} replaceHint={props.simple} language={language} t={t} />
      {props.allCame && leftBehind.length === 0 && (result.planSummary?.destinationConflicts ?? 0) === 0 && (
        <p className="qv-mig-note" data-testid="all-came">
          {t("fmodMigration.leftBehind.allCame")}
        </p>
      )}
      {!surfaceUnchanged && <Warning testId="surface-changed">{t("fmodMigration.validation.surfaceChanged")}</Warning>}
      {different > 0 && (
        <Warning testId="some-different">
          {t("fmodMigration.validation.someDifferent", { count: n(different) })}
        </Warning>
      )}
      {missingReferences > 0 && (
        <Warning testId="missing-references">
          {t("fmodMigration.validation.missingReferences", { count: n(missingReferences) })}
        </Warning>
      )}
      {malformed > 0 && (
        <Warning testId="malformed-files">
          {t("fmodMigration.validation.malformedFiles", { count: n(malformed) })}
        </Warning>
      )}
      {dangling > 0 && (
        <Warning testId="dangling-references">
          {t("fmodMigration.validation.danglingReferences", { count: n(dangling) })}
        </Warning>
      )}
      {missingAssets > 0 && (
        <Warning testId="missing-assets">
          {t("fmodMigration.validation.missingAssets", { count: n(missingAssets) })}
        </Warning>
      )}
      <div className="qv-mig-paths" data-testid="result-paths">
        <span>{result.appliedProjectPath}</span>
        {result.backupRootPath !== undefined && (
          <span>{`${t("fmodMigration.backupFolder")}: ${result.backupRootPath}`}</span>
        )}
      </div>
      {outcome?.kind === "notInstalled" && (
        <p className="qv-mig-note" data-testid="studio-outcome" data-outcome="notInstalled">
          {t("fmodMigration.studioCheck.notInstalled", { version: outcome.version })}
        </p>
      )}
      {outcome?.kind === "problems" && (
        <p className="qv-notice qv-notice--warning" data-testid="studio-outcome" data-outcome="problems">
          <TriangleAlert aria-hidden="true" />
          {t("fmodMigration.studioCheck.problems", {
            version: outcome.version,
            notFound: n(outcome.notFound),
            noAudio: n(outcome.noAudio),
            missingAsset: n(outcome.missingAsset),
          })}
        </p>
      )}
      {outcome?.kind === "incomplete" && (
        <p className="qv-notice qv-notice--warning" data-testid="studio-outcome" data-outcome="incomplete">
          <TriangleAlert aria-hidden="true" />
          {t("fmodMigration.studioCheck.incomplete", { version: outcome.version, error: outcome.error })}
        </p>
      )}
      {outcome?.kind === "ok" && (
        <p className="qv-mig-note" data-testid="studio-outcome" data-outcome="ok">
          {t("fmodMigration.studioCheck.ok", {
            version: outcome.version,
            time: formatElapsed(outcome.seconds * 1000),
            events: n(outcome.checked),
            sounds: n(outcome.sounds),
          })}
        </p>
      )}
    </section>
  );
}
