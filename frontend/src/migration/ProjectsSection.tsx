// The first section: the two projects' folders and the button that loads them.
import { RefreshCw, ScanLine } from "lucide-react";
import type { ReactNode } from "react";
import { formatDate, formatNumber, type Translate } from "../i18n";
import type { ProjectInventory } from "../types/records";
import { QvFolder } from "./icons";
import { fmodVersionOf } from "./rules";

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

interface ProjectsSectionProps {
  targetPath: string;
  donorPath: string;
  targetInventory?: ProjectInventory;
  donorInventory?: ProjectInventory;
  disabled: boolean;
  canLoad: boolean;
  loading: boolean;
  onType: (field: "target" | "donor", value: string) => void;
  onPick: (field: "target" | "donor") => void;
  onLoad: () => void;
  language: string;
  t: Translate;
}

export function ProjectsSection({
  targetPath,
  donorPath,
  targetInventory,
  donorInventory,
  disabled,
  canLoad,
  loading,
  onType,
  onPick,
  onLoad,
  language,
  t,
}: ProjectsSectionProps) {
  return (
    <section className="qv-mig-section" data-testid="projects">
      <div className="qv-mig-projects">
        <ProjectPathField
          field="target"
          title={t("fmodMigration.targetTitle")}
          helper={t("fmodMigration.targetHelper")}
          placeholder={t("fmodMigration.projectPlaceholder")}
          value={targetPath}
          disabled={disabled}
          onChange={(value) => onType("target", value)}
          onPick={() => onPick("target")}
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
          disabled={disabled}
          onChange={(value) => onType("donor", value)}
          onPick={() => onPick("donor")}
          t={t}
        >
          <ProjectMeta inventory={donorInventory} language={language} t={t} />
        </ProjectPathField>
      </div>
      <div className="qv-mig-row">
        <button type="button" className="qv-btn" data-action="load" disabled={!canLoad} onClick={onLoad}>
          {loading ? <RefreshCw className="qv-spin" aria-hidden="true" /> : <ScanLine aria-hidden="true" />}
          {t(loading ? "fmodMigration.loadingProjectsButton" : "fmodMigration.loadProjectsButton")}
        </button>
      </div>
    </section>
  );
}
