import { ChevronDown, ChevronRight } from "lucide-react";
import { memo, useCallback, useMemo, useRef, useState } from "react";
import { riskKey, skipCodeKey, sourceKindKey, strategyKey } from "../engine-text/labels";
import { translateEngineMessage } from "../engine-text/messages";
import { formatNumber, type Translate } from "../i18n";
import type { EventComparison, MigrationPlan, PlanOperation, ProjectComparison, SkippedItem } from "../types/records";

export const SAMPLE_ROW_LIMIT = 24;
// Long event lists draw only the rows in view (and a margin), each row one fixed height.
export const WINDOWED_FROM = 200;
const ROW_HEIGHT = 39;
const WINDOW_MARGIN = 12;

interface Texts {
  language: string;
  t: Translate;
}

const EventChoiceRow = memo(function EventChoiceRow({
  path,
  goes,
  disabled,
  onToggle,
}: {
  path: string;
  goes: boolean;
  disabled: boolean;
  onToggle: (path: string) => void;
}) {
  return (
    <div role="row" className={`qv-fmod-table__row${goes ? " is-selected" : ""}`}>
      <span className="qv-fmod-table__name" title={path}>
        {path}
      </span>
      <button
        type="button"
        role="checkbox"
        aria-checked={goes}
        aria-label={path}
        className={`qv-fmod-check qv-fmod-check--drawn${goes ? " is-on" : ""}`}
        disabled={disabled}
        onClick={() => onToggle(path)}
      />
    </div>
  );
});

function EventRows({
  shown,
  excluded,
  disabled,
  onToggle,
  emptyText,
}: {
  shown: readonly string[];
  excluded: ReadonlySet<string>;
  disabled: boolean;
  onToggle: (path: string) => void;
  emptyText: string;
}) {
  const [scrollTop, setScrollTop] = useState(0);
  const [viewHeight, setViewHeight] = useState(20 * 16);
  const windowed = shown.length >= WINDOWED_FROM;
  let first = 0;
  let last = shown.length;
  if (windowed) {
    first = Math.max(0, Math.floor(scrollTop / ROW_HEIGHT) - WINDOW_MARGIN);
    last = Math.min(shown.length, Math.ceil((scrollTop + viewHeight) / ROW_HEIGHT) + WINDOW_MARGIN);
  }
  return (
    <div
      className={`qv-fmod-table is-events${windowed ? " is-windowed" : ""}`}
      role="table"
      aria-rowcount={shown.length}
      onScroll={
        windowed
          ? (event) => {
              setScrollTop(event.currentTarget.scrollTop);
              setViewHeight(event.currentTarget.clientHeight);
            }
          : undefined
      }
    >
      {shown.length === 0 ? (
        <p className="qv-fmod-table__empty">{emptyText}</p>
      ) : (
        <>
          {first > 0 && <div aria-hidden="true" style={{ height: first * ROW_HEIGHT }} />}
          {shown.slice(first, last).map((path) => (
            <EventChoiceRow key={path} path={path} goes={!excluded.has(path)} disabled={disabled} onToggle={onToggle} />
          ))}
          {last < shown.length && <div aria-hidden="true" style={{ height: (shown.length - last) * ROW_HEIGHT }} />}
        </>
      )}
    </div>
  );
}

export function EventChoices({
  events,
  excluded,
  onToggle,
  disabled,
  language,
  t,
}: Texts & {
  events: readonly string[];
  excluded: ReadonlySet<string>;
  onToggle: (path: string) => void;
  disabled: boolean;
}) {
  const [open, setOpen] = useState(false);
  const [query, setQuery] = useState("");
  // The page hands a new function on every render; the rows keep one, so a tick redraws one row.
  const latestToggle = useRef(onToggle);
  latestToggle.current = onToggle;
  const toggle = useCallback((path: string) => latestToggle.current(path), []);
  const shown = useMemo(() => {
    const text = query.trim().toLowerCase();
    return text === "" ? events : events.filter((path) => path.toLowerCase().includes(text));
  }, [events, query]);
  if (events.length === 0) return null;
  const selected = events.filter((path) => !excluded.has(path)).length;
  return (
    <div className="qv-mig-choices" data-testid="event-choices">
      <div className="qv-mig-row">
        <button
          type="button"
          className="qv-btn qv-btn--ghost qv-btn--sm"
          aria-expanded={open}
          onClick={() => setOpen((o) => !o)}
        >
          {open ? <ChevronDown aria-hidden="true" /> : <ChevronRight aria-hidden="true" />}
          {t("fmodMigration.choices.title")}
        </button>
        <span className="qv-meta" data-testid="choices-count">
          {t("fmodMigration.choices.count", {
            selected: formatNumber(selected, language),
            total: formatNumber(events.length, language),
          })}
        </span>
      </div>
      {open && (
        <>
          <input
            className="qv-field"
            value={query}
            placeholder={t("fmodMigration.choices.search")}
            aria-label={t("fmodMigration.choices.search")}
            onChange={(event) => setQuery(event.target.value)}
          />
          <EventRows
            shown={shown}
            excluded={excluded}
            disabled={disabled}
            onToggle={toggle}
            emptyText={t("fmodMigration.choices.none")}
          />
        </>
      )}
    </div>
  );
}

function StatTile({ label, value, language }: { label: string; value: number | undefined; language: string }) {
  return (
    <div className="qv-mig-stat">
      <div className="qv-mig-stat__value">{formatNumber(value ?? 0, language)}</div>
      <div className="qv-meta">{label}</div>
    </div>
  );
}

function OperationSampleList({ operations, t }: { operations: readonly PlanOperation[]; t: Translate }) {
  if (operations.length === 0) return <p className="qv-mig-note">{t("fmodMigration.noPlanOperations")}</p>;
  return (
    <ul className="qv-fmod-list">
      {operations.slice(0, SAMPLE_ROW_LIMIT).map((operation, index) => (
        <li key={operation.id || index}>
          <span className="qv-chip qv-chip--accent">{t(sourceKindKey(operation.sourceKind))}</span>{" "}
          <span className="qv-meta">{(operation.eventPaths ?? []).length}x</span>
          <p className="qv-fmod-list__path qv-mono">{operation.sourceRelativePath}</p>
          <p className="qv-fmod-list__sub">{operation.destinationRelativePath}</p>
        </li>
      ))}
    </ul>
  );
}

function SkippedSampleList({ skipped, t }: { skipped: readonly SkippedItem[]; t: Translate }) {
  if (skipped.length === 0) return <p className="qv-mig-note">{t("fmodMigration.noSkippedItems")}</p>;
  return (
    <ul className="qv-fmod-list">
      {skipped.slice(0, SAMPLE_ROW_LIMIT).map((item, index) => (
        <li key={index}>
          <span className="qv-chip">{t(skipCodeKey(item.code))}</span>
          <p className="qv-fmod-list__path">
            {item.programmerKey ? item.programmerKey : translateEngineMessage(t, item.reason)}
          </p>
          <p className="qv-fmod-list__sub">{item.eventPath}</p>
        </li>
      ))}
    </ul>
  );
}

function ComparisonEventList({
  events,
  emptyLabel,
  t,
}: {
  events: readonly EventComparison[];
  emptyLabel: string;
  t: Translate;
}) {
  if (events.length === 0) return <p className="qv-mig-note">{emptyLabel}</p>;
  return (
    <ul className="qv-fmod-list">
      {events.slice(0, SAMPLE_ROW_LIMIT).map((event, index) => (
        <li key={`${event.path}-${index}`}>
          <span className={`qv-chip qv-risk qv-risk--${String(event.risk)}`}>{t(riskKey(event.risk))}</span>{" "}
          <span className="qv-meta">{t(strategyKey(event.strategy))}</span>
          <p className="qv-fmod-list__path">{event.path}</p>
        </li>
      ))}
    </ul>
  );
}

type Tab = "operations" | "skipped" | "safe" | "risk";

export function PlanDetails({
  plan,
  comparison,
  language,
  t,
}: Texts & { plan: MigrationPlan; comparison?: ProjectComparison }) {
  const [active, setActive] = useState<Tab>("operations");
  const s = plan.summary;
  const tabs: [Tab, string, number][] = [
    ["operations", t("fmodMigration.operationExamples"), (plan.operationSamples ?? []).length],
    ["skipped", t("fmodMigration.skippedExamples"), (plan.skippedSamples ?? []).length],
  ];
  if (comparison) {
    tabs.push(["safe", t("fmodMigration.safeExamples"), (comparison.audioTableCandidates ?? []).length]);
    tabs.push(["risk", t("fmodMigration.riskExamples"), (comparison.highRiskEvents ?? []).length]);
  }
  const shownTab: Tab = tabs.some(([id]) => id === active) ? active : "operations";
  return (
    <div className="qv-mig-details" data-testid="plan-details">
      <div className="qv-mig-strip is-small">
        <StatTile label={t("fmodMigration.plan.operations")} value={s.operations} language={language} />
        <StatTile label={t("fmodMigration.plan.eventXml")} value={s.eventXmlOperations} language={language} />
        <StatTile label={t("fmodMigration.plan.createdEvents")} value={s.createdEvents} language={language} />
        <StatTile label={t("fmodMigration.plan.metadata")} value={s.metadataOperations} language={language} />
        <StatTile label={t("fmodMigration.plan.directAssets")} value={s.directAssetOperations} language={language} />
        <StatTile label={t("fmodMigration.plan.cachePdc")} value={s.cachePdcOperations} language={language} />
        <StatTile label={t("fmodMigration.plan.replace")} value={s.filesToReplace} language={language} />
      </div>
      <div className="qv-mig-strip is-small">
        <StatTile label={t("fmodMigration.plan.identical")} value={s.skippedUnchanged} language={language} />
        <StatTile label={t("fmodMigration.plan.skipped")} value={s.skippedTotal} language={language} />
        <StatTile
          label={t("fmodMigration.plan.brokenRefs")}
          value={s.skippedEventReferencesMissing}
          language={language}
        />
        <StatTile label={t("fmodMigration.plan.targets")} value={s.tableTargets} language={language} />
      </div>
      {comparison && (
        <div className="qv-mig-strip is-small">
          <StatTile
            label={t("fmodMigration.stat.targetEvents")}
            value={comparison.summary.targetEvents}
            language={language}
          />
          <StatTile
            label={t("fmodMigration.stat.commonEvents")}
            value={comparison.summary.commonEvents}
            language={language}
          />
          <StatTile
            label={t("fmodMigration.stat.targetOnly")}
            value={comparison.summary.targetOnlyEvents}
            language={language}
          />
          <StatTile
            label={t("fmodMigration.stat.donorOnly")}
            value={comparison.summary.donorOnlyEvents}
            language={language}
          />
          <StatTile
            label={t("fmodMigration.stat.highRisk")}
            value={comparison.summary.highRiskCommonEvents}
            language={language}
          />
        </div>
      )}
      <div className="qv-seg qv-mig-lists" role="tablist">
        {tabs.map(([id, label, count]) => (
          <button
            key={id}
            type="button"
            role="tab"
            data-tab={id}
            aria-selected={shownTab === id}
            className={`qv-seg__item${shownTab === id ? " is-active" : ""}`}
            onClick={() => setActive(id)}
          >
            {label}
            <span className="qv-mig-lists__count">{formatNumber(count, language)}</span>
          </button>
        ))}
      </div>
      <div role="tabpanel" data-panel={shownTab}>
        {shownTab === "operations" && <OperationSampleList operations={plan.operationSamples ?? []} t={t} />}
        {shownTab === "skipped" && <SkippedSampleList skipped={plan.skippedSamples ?? []} t={t} />}
        {shownTab === "safe" && (
          <ComparisonEventList
            events={comparison?.audioTableCandidates ?? []}
            emptyLabel={t("fmodMigration.noSafeExamples")}
            t={t}
          />
        )}
        {shownTab === "risk" && (
          <ComparisonEventList
            events={comparison?.highRiskEvents ?? []}
            emptyLabel={t("fmodMigration.noRiskExamples")}
            t={t}
          />
        )}
      </div>
    </div>
  );
}
