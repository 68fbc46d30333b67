// The choice between the simple and the advanced flow, and the simple flow's one-button migration.
import { HardDrive, RefreshCw, TriangleAlert } from "lucide-react";
import type { Translate } from "../i18n";
import { ApplyControls, type ApplyControlsProps } from "./ApplyControls";
import { ErrorNotice } from "./OperationSection";
import type { PageMode } from "./rules";

interface ModeSectionProps {
  mode: PageMode;
  hasBaseline: boolean;
  apply: ApplyControlsProps;
  canMigrate: boolean;
  migrating: boolean;
  guardKey?: string;
  onMode: (mode: PageMode) => void;
  onMigrate: () => void;
  t: Translate;
}

export function ModeSection({
  mode,
  hasBaseline,
  apply,
  canMigrate,
  migrating,
  guardKey,
  onMode,
  onMigrate,
  t,
}: ModeSectionProps) {
  return (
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
              disabled={apply.disabled}
              onClick={() => onMode(value)}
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
            {apply.applyMode === "copy" && hasBaseline && (
              <>
                <br />
                {t("fmodMigration.simple.copyNote")}
              </>
            )}
          </p>
          {hasBaseline ? (
            <>
              <ApplyControls {...apply}>
                <button
                  type="button"
                  className="qv-btn"
                  data-action="migrate"
                  disabled={!canMigrate}
                  onClick={onMigrate}
                >
                  {migrating ? <RefreshCw className="qv-spin" aria-hidden="true" /> : <HardDrive aria-hidden="true" />}
                  {t(migrating ? "fmodMigration.simple.migrating" : "fmodMigration.simple.migrate")}
                </button>
              </ApplyControls>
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
  );
}
