import { Check, ChevronDown, ChevronRight, RefreshCw, ScanLine, Search, TriangleAlert } from "lucide-react";
import { useMemo } from "react";
import { formatNumber, type Translate } from "../i18n";
import type { SelectionMode } from "../types/records";
import { bankMatches, filterFolderTree, flattenVisibleFolders, type EventSelectionState } from "./eventSelection";
import { QvFolder, QvSound } from "./icons";
import type { Scope } from "./rules";

export const CHANGE_KIND_GROUPS: readonly { id: string; labelKey: string; kinds: readonly string[] }[] = [
  { id: "events", labelKey: "fmodMigration.kinds.events", kinds: ["edited_events", "created_events", "audio"] },
  { id: "objects", labelKey: "fmodMigration.kinds.objects", kinds: ["objects"] },
];

const EVENT_MODES: readonly SelectionMode[] = ["all", "event_folders", "banks"];

interface Texts {
  language: string;
  t: Translate;
}

function CheckButton({
  on,
  disabled,
  onClick,
  label,
}: {
  on: boolean;
  disabled: boolean;
  onClick: () => void;
  label: string;
}) {
  return (
    <button
      type="button"
      role="checkbox"
      aria-checked={on}
      aria-label={label}
      className={`qv-fmod-check${on ? " is-on" : ""}`}
      disabled={disabled}
      onClick={onClick}
    >
      <Check aria-hidden="true" />
    </button>
  );
}

function FolderPicker({ scope, disabled, language, t }: Texts & { scope: EventSelectionState; disabled: boolean }) {
  const searching = scope.folderQuery.trim() !== "";
  const rows = useMemo(
    () => flattenVisibleFolders(filterFolderTree(scope.folderTree, scope.folderQuery), scope.openFolders, searching),
    [scope.folderTree, scope.folderQuery, scope.openFolders, searching],
  );
  const toggleOpen = (path: string) =>
    scope.setOpenFolders((open) => {
      const next = new Set(open);
      if (next.has(path)) next.delete(path);
      else next.add(path);
      return next;
    });
  return (
    <div className="qv-mig-picker" data-testid="folder-picker">
      <input
        className="qv-field"
        value={scope.folderQuery}
        placeholder={t("fmodMigration.eventScope.folderSearch")}
        aria-label={t("fmodMigration.eventScope.folderSearch")}
        disabled={disabled}
        onChange={(event) => scope.setFolderQuery(event.target.value)}
      />
      <div className="qv-fmod-table" role="table">
        <div className="qv-fmod-table__head" role="row">
          <span>{t("fmodMigration.eventScope.folderColumn")}</span>
          <span className="qv-fmod-table__num">{t("fmodMigration.eventScope.eventsColumn")}</span>
          <span className="qv-fmod-table__num">{t("fmodMigration.eventScope.commonColumn")}</span>
          <span />
        </div>
        {rows.length === 0 ? (
          <p className="qv-fmod-table__empty">
            <Search aria-hidden="true" /> {t("fmodMigration.eventScope.noFolders")}
          </p>
        ) : (
          rows.map((node) => {
            const open = searching || scope.openFolders.has(node.path);
            const selected = scope.selectedFolders.includes(node.path);
            return (
              <div
                key={node.id}
                role="row"
                data-path={node.path}
                className={`qv-fmod-table__row${selected ? " is-selected" : ""}`}
              >
                <span className="qv-fmod-table__name" style={{ paddingLeft: node.depth * 24 }}>
                  <button
                    type="button"
                    className="qv-fmod-toggle"
                    disabled={node.children.length === 0 || disabled}
                    aria-label={t(open ? "modForm.collapseFolder" : "modForm.expandFolder")}
                    onClick={() => toggleOpen(node.path)}
                  >
                    {open ? <ChevronDown aria-hidden="true" /> : <ChevronRight aria-hidden="true" />}
                  </button>
                  <QvFolder aria-hidden="true" />
                  <span title={node.path}>{node.name}</span>
                </span>
                <span className="qv-fmod-table__num">{formatNumber(node.eventCount, language)}</span>
                <span className="qv-fmod-table__num">{formatNumber(node.commonEventCount, language)}</span>
                <CheckButton
                  on={selected}
                  disabled={disabled}
                  label={t("common.select")}
                  onClick={() => scope.toggleFolder(node.path)}
                />
              </div>
            );
          })
        )}
      </div>
      <p className="qv-meta qv-mig-row">
        <span>
          {t("fmodMigration.eventScope.selectedFolders", {
            count: formatNumber(scope.selectedFolders.length, language),
          })}
        </span>
        <span>{t("fmodMigration.eventScope.subfoldersIncluded")}</span>
      </p>
    </div>
  );
}

function BankPicker({ scope, disabled, language, t }: Texts & { scope: EventSelectionState; disabled: boolean }) {
  const listed = useMemo(
    () => scope.bankOptions.filter((option) => bankMatches(option, scope.bankQuery)),
    [scope.bankOptions, scope.bankQuery],
  );
  return (
    <div className="qv-mig-picker" data-testid="bank-picker">
      <input
        className="qv-field"
        value={scope.bankQuery}
        placeholder={t("fmodMigration.eventScope.bankSearch")}
        aria-label={t("fmodMigration.eventScope.bankSearch")}
        disabled={disabled}
        onChange={(event) => scope.setBankQuery(event.target.value)}
      />
      <div className="qv-fmod-table" role="table">
        <div className="qv-fmod-table__head" role="row">
          <span>{t("fmodMigration.eventScope.bankColumn")}</span>
          <span className="qv-fmod-table__num">{t("fmodMigration.eventScope.commonColumn")}</span>
          <span className="qv-fmod-table__num">{t("fmodMigration.eventScope.tablesColumn")}</span>
          <span />
        </div>
        {listed.length === 0 ? (
          <p className="qv-fmod-table__empty">
            <Search aria-hidden="true" /> {t("fmodMigration.eventScope.noBanks")}
          </p>
        ) : (
          listed.map((option) => {
            const selected = scope.selectedBankKeys.includes(option.key);
            const name = option.bankName || option.bankId;
            return (
              <div
                key={option.key}
                role="row"
                data-bank={name}
                className={`qv-fmod-table__row${selected ? " is-selected" : ""}`}
              >
                <span className="qv-fmod-table__name">
                  <QvSound aria-hidden="true" />
                  <span>
                    <strong title={name}>{name}</strong>
                    <small className="qv-mono" title={option.bankId}>
                      {option.sourceDirectorySamples[0] ?? option.bankId}
                    </small>
                  </span>
                </span>
                <span className="qv-fmod-table__num">{formatNumber(option.commonEventCount, language)}</span>
                <span className="qv-fmod-table__num">{formatNumber(option.audioTableCount, language)}</span>
                <CheckButton
                  on={selected}
                  disabled={disabled}
                  label={t("common.select")}
                  onClick={() => scope.toggleBank(option.key)}
                />
              </div>
            );
          })
        )}
      </div>
      <p className="qv-meta qv-mig-row">
        <span>
          {t("fmodMigration.eventScope.selectedBanks", {
            count: formatNumber(scope.selectedBankKeys.length, language),
          })}
        </span>
        <span>{t("fmodMigration.eventScope.bankHint")}</span>
      </p>
    </div>
  );
}

export interface ScopeSectionProps extends Texts {
  effectiveScope: Scope;
  hasBaseline: boolean;
  leaveOut: readonly string[];
  scopeNote: string;
  scope: EventSelectionState;
  disabled: boolean;
  analyzeDisabled: boolean;
  analyzing: boolean;
  onAnalyze: () => void;
  onChangeScope: (scope: Scope) => void;
  onToggleKinds: (kinds: readonly string[]) => void;
}

export function ScopeSection(props: ScopeSectionProps) {
  const { effectiveScope, hasBaseline, leaveOut, scopeNote, scope, disabled, analyzeDisabled, analyzing, language, t } =
    props;
  const onlyChanges = effectiveScope === "changes";
  const total = scope.targetEventPaths?.size ?? 0;
  return (
    <>
      <section className="qv-mig-section" data-testid="scope-section">
        <div className="qv-mig-row">
          <h2 className="qv-mig-section__title">{t("fmodMigration.scopeTitle")}</h2>
          <div className="qv-seg" role="radiogroup" aria-label={t("fmodMigration.scopeTitle")}>
            {(["changes", "aggressive"] as const).map((value) => (
              <button
                key={value}
                type="button"
                role="radio"
                data-scope={value}
                aria-checked={effectiveScope === value}
                className={`qv-seg__item${effectiveScope === value ? " is-active" : ""}`}
                disabled={disabled || (value === "changes" && !hasBaseline)}
                onClick={() => props.onChangeScope(value)}
              >
                {t(`fmodMigration.scope.${value}`)}
              </button>
            ))}
          </div>
        </div>
        <p className="qv-mig-note" data-testid="scope-note">
          {scopeNote}
        </p>
        {onlyChanges && (
          <div className="qv-mig-row">
            <span className="qv-label">{t("fmodMigration.kinds.title")}</span>
            <div className="qv-mig-row" role="group" aria-label={t("fmodMigration.kinds.title")}>
              {CHANGE_KIND_GROUPS.map((group) => {
                const on = !group.kinds.some((kind) => leaveOut.includes(kind));
                return (
                  <button
                    key={group.id}
                    type="button"
                    data-kinds={group.id}
                    aria-pressed={on}
                    className={`qv-btn qv-btn--tool qv-btn--sm${on ? " is-active" : ""}`}
                    disabled={disabled}
                    onClick={() => props.onToggleKinds(group.kinds)}
                  >
                    {t(group.labelKey)}
                  </button>
                );
              })}
            </div>
            <p className="qv-mig-note">{t("fmodMigration.kinds.note")}</p>
          </div>
        )}
      </section>
      <section className="qv-mig-section" data-testid="event-scope-section">
        <div className="qv-mig-row">
          <h2 className="qv-mig-section__title">{t("fmodMigration.eventScopeTitle")}</h2>
          <div className="qv-seg" role="radiogroup" aria-label={t("fmodMigration.eventScopeTitle")}>
            {EVENT_MODES.map((mode) => (
              <button
                key={mode}
                type="button"
                role="radio"
                data-event-mode={mode}
                aria-checked={scope.mode === mode}
                title={t(`fmodMigration.eventScope.${mode}Description`)}
                className={`qv-seg__item${scope.mode === mode ? " is-active" : ""}`}
                disabled={disabled}
                onClick={() => scope.setMode(mode)}
              >
                {t(`fmodMigration.eventScope.${mode}`)}
              </button>
            ))}
          </div>
          <span className="qv-meta" data-testid="scope-summary">
            {t(onlyChanges ? "fmodMigration.eventScope.changesSummary" : "fmodMigration.eventScope.selectionSummary", {
              total: formatNumber(total, language),
              common: formatNumber(scope.commonEventCount, language),
            })}
          </span>
          <button
            type="button"
            className="qv-btn"
            data-action="analyze"
            disabled={analyzeDisabled}
            onClick={props.onAnalyze}
          >
            {analyzing ? <RefreshCw className="qv-spin" aria-hidden="true" /> : <ScanLine aria-hidden="true" />}
            {t(analyzing ? "fmodMigration.analyzingButton" : "fmodMigration.analyzeButton")}
          </button>
        </div>
        {scope.mode === "event_folders" && <FolderPicker scope={scope} disabled={disabled} language={language} t={t} />}
        {scope.mode === "banks" && <BankPicker scope={scope} disabled={disabled} language={language} t={t} />}
        {!scope.ready && (
          <p className="qv-notice qv-notice--warning" role="status">
            <TriangleAlert aria-hidden="true" />
            <span>{t("fmodMigration.eventScope.emptyWarning")}</span>
          </p>
        )}
      </section>
    </>
  );
}
