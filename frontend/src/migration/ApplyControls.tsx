// How a plan is written: the copy or direct switch, the copy's output folder, the button that
// starts it and the warning a direct apply carries. The simple and advanced flows share them.
import { TriangleAlert } from "lucide-react";
import type { ReactNode } from "react";
import type { Translate } from "../i18n";
import type { ApplyMode } from "../types/records";
import { ProjectPathField } from "./ProjectsSection";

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

export interface ApplyControlsProps {
  applyMode: ApplyMode;
  outputPath: string;
  disabled: boolean;
  onApplyMode: (mode: ApplyMode) => void;
  onOutputPath: (value: string) => void;
  onPickOutput: () => void;
  t: Translate;
}

/** The apply row with `children` as its button, and the direct apply's warning under it. */
export function ApplyControls({
  applyMode,
  outputPath,
  disabled,
  onApplyMode,
  onOutputPath,
  onPickOutput,
  t,
  children,
}: ApplyControlsProps & { children: ReactNode }) {
  return (
    <>
      <div className="qv-mig-row qv-mig-apply">
        <ApplyModeSwitch value={applyMode} disabled={disabled} onChange={onApplyMode} t={t} />
        {applyMode === "copy" && (
          <div className="qv-mig-row__fill">
            <ProjectPathField
              field="output"
              title={t("fmodMigration.outputTitle")}
              helper={t("fmodMigration.outputHelper")}
              placeholder={t("fmodMigration.outputPlaceholder")}
              value={outputPath}
              disabled={disabled}
              onChange={onOutputPath}
              onPick={onPickOutput}
              t={t}
            />
          </div>
        )}
        {children}
      </div>
      {applyMode === "direct" && (
        <p className="qv-notice qv-notice--warning" data-testid="direct-warning">
          <TriangleAlert aria-hidden="true" />
          <span>{t("fmodMigration.applyDirectDescription")}</span>
        </p>
      )}
    </>
  );
}
