// The plan under review: its counts, what it leaves behind, the events it would bring, whether it
// still matches the choices, and the apply row that writes it.
import { ChevronDown, ChevronRight, HardDrive, RefreshCw, TriangleAlert } from "lucide-react";
import { useMemo } from "react";
import type { Translate } from "../i18n";
import type { LeftBehindItem, MigrationPlan, ProjectComparison } from "../types/records";
import { ApplyControls, type ApplyControlsProps } from "./ApplyControls";
import { LeftBehindList } from "./LeftBehindList";
import { EventChoices, PlanDetails } from "./PlanReview";

function UpdatePlanNotice({
  testId,
  text,
  disabled,
  onUpdate,
  t,
}: {
  testId: string;
  text: string;
  disabled: boolean;
  onUpdate: () => void;
  t: Translate;
}) {
  return (
    <div className="qv-mig-row" data-testid={testId}>
      <p className="qv-notice qv-notice--warning">
        <TriangleAlert aria-hidden="true" />
        <span>{text}</span>
      </p>
      <button type="button" className="qv-btn" data-action="update-plan" disabled={disabled} onClick={onUpdate}>
        {t("fmodMigration.choices.update")}
      </button>
    </div>
  );
}

interface PlanSectionProps {
  plan: MigrationPlan;
  comparison?: ProjectComparison;
  planLine: string;
  detailsOpen: boolean;
  replacePaths: readonly string[];
  replaceableItems: ReadonlyMap<string, LeftBehindItem>;
  eventChoices: readonly string[];
  excludedEventPaths: readonly string[];
  stale: boolean;
  planApplied: boolean;
  canAnalyze: boolean;
  canApply: boolean;
  applying: boolean;
  apply: ApplyControlsProps;
  onToggleDetails: () => void;
  onToggleReplace: (path: string) => void;
  onToggleEvent: (path: string) => void;
  onUpdatePlan: () => void;
  onApply: () => void;
  language: string;
  t: Translate;
}

export function PlanSection({
  plan,
  comparison,
  planLine,
  detailsOpen,
  replacePaths,
  replaceableItems,
  eventChoices,
  excludedEventPaths,
  stale,
  planApplied,
  canAnalyze,
  canApply,
  applying,
  apply,
  onToggleDetails,
  onToggleReplace,
  onToggleEvent,
  onUpdatePlan,
  onApply,
  language,
  t,
}: PlanSectionProps) {
  // A file chosen for replacing stays listed after a new plan leaves it out, so it can be unchosen.
  const shownLeftBehind = useMemo(() => {
    const items = [...(plan.leftBehind ?? [])];
    const listed = new Set(items.map((item) => item.relativePath));
    for (const path of replacePaths) {
      const remembered = replaceableItems.get(path);
      if (remembered && !listed.has(path)) items.push(remembered);
    }
    return items;
  }, [plan, replacePaths, replaceableItems]);
  const chosenReplace = useMemo(() => new Set(replacePaths), [replacePaths]);
  const excludedSet = useMemo(() => new Set(excludedEventPaths), [excludedEventPaths]);
  const applyKey = applying
    ? "fmodMigration.applyingButton"
    : apply.applyMode === "copy"
      ? "fmodMigration.applyButton"
      : "fmodMigration.applyDirectButton";

  return (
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
          onClick={onToggleDetails}
        >
          {detailsOpen ? <ChevronDown aria-hidden="true" /> : <ChevronRight aria-hidden="true" />}
          {t("fmodMigration.details")}
        </button>
      </div>
      <LeftBehindList
        items={shownLeftBehind}
        chosen={chosenReplace}
        onToggleReplace={onToggleReplace}
        disabled={apply.disabled}
        language={language}
        t={t}
      />
      <EventChoices
        events={eventChoices}
        excluded={excludedSet}
        onToggle={onToggleEvent}
        disabled={apply.disabled}
        language={language}
        t={t}
      />
      {planApplied ? (
        <UpdatePlanNotice
          testId="plan-applied"
          text={t("fmodMigration.plan.appliedDirect")}
          disabled={!canAnalyze}
          onUpdate={onUpdatePlan}
          t={t}
        />
      ) : (
        stale && (
          <UpdatePlanNotice
            testId="stale"
            text={t("fmodMigration.choices.stale")}
            disabled={!canAnalyze}
            onUpdate={onUpdatePlan}
            t={t}
          />
        )
      )}
      <ApplyControls {...apply}>
        <button type="button" className="qv-btn" data-action="apply" disabled={!canApply} onClick={onApply}>
          {applying ? <RefreshCw className="qv-spin" aria-hidden="true" /> : <HardDrive aria-hidden="true" />}
          {t(applyKey)}
        </button>
      </ApplyControls>
      {detailsOpen && <PlanDetails plan={plan} comparison={comparison} language={language} t={t} />}
    </section>
  );
}

/** The simple flow's answer when the plan has nothing to write, with what it left behind. */
export function NothingToBringSection({ plan, language, t }: { plan?: MigrationPlan; language: string; t: Translate }) {
  return (
    <section className="qv-mig-section" data-testid="nothing-to-bring">
      <p className="qv-notice qv-notice--warning">
        <TriangleAlert aria-hidden="true" />
        <span>{t("fmodMigration.simple.nothingToBring")}</span>
      </p>
      <LeftBehindList items={plan?.leftBehind} replaceHint language={language} t={t} />
    </section>
  );
}
