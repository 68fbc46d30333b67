import { Download } from "lucide-react";
import { useId, useState } from "react";
import { useLanguage } from "../i18n";
import type { UpdateStatus } from "../types/records";
import { parseReleaseNotes } from "./releaseNotes";

export function isUpdateVisible(status: UpdateStatus | undefined): boolean {
  return status?.state === "downloading" || status?.state === "ready";
}

export function updatePercent(status: UpdateStatus): number {
  const value =
    typeof status.progressPercent === "number" && Number.isFinite(status.progressPercent) ? status.progressPercent : 0;
  return Math.min(100, Math.max(0, Math.floor(value + 0.5)));
}

export interface UpdateButtonProps {
  status: UpdateStatus;
  installing: boolean;
  onInstall: () => void;
}

export function UpdateButton({ status, installing, onInstall }: UpdateButtonProps) {
  const { language, t } = useLanguage();
  const [panelOpen, setPanelOpen] = useState(false);
  const panelId = useId();
  if (!isUpdateVisible(status)) return null;

  const ready = status.state === "ready";
  const allowed = ready && !installing;
  const percent = updatePercent(status);
  const title =
    typeof status.availableVersion === "string" && status.availableVersion !== ""
      ? t("appUpdate.titleVersion", { version: status.availableVersion })
      : t("appUpdate.title");
  const stateText = installing
    ? t("appUpdate.installing")
    : ready
      ? t("appUpdate.ready")
      : t("appUpdate.downloading", { percent: String(percent) });
  // Notes come from the update feed: shown as plain text lines, never as markup.
  const notes = parseReleaseNotes(status.releaseNotes, language);

  return (
    <div className="qv-update" onMouseEnter={() => setPanelOpen(true)} onMouseLeave={() => setPanelOpen(false)}>
      <button
        type="button"
        className={`qv-titlebar-update-button${ready ? "" : " is-downloading"}${installing ? " is-installing" : ""}`}
        aria-label={`${title}. ${stateText}`}
        aria-describedby={panelOpen ? panelId : undefined}
        aria-disabled={!allowed}
        onClick={() => {
          if (allowed) onInstall();
        }}
        onFocus={() => setPanelOpen(true)}
        onBlur={() => setPanelOpen(false)}
      >
        <Download className="qv-update__icon" aria-hidden="true" />
        {!ready && (
          <span className="qv-update__track" aria-hidden="true">
            <span className="qv-update__fill" style={{ width: `${percent}%` }} />
          </span>
        )}
      </button>
      {panelOpen && (
        <div id={panelId} role="tooltip" className="qv-update__panel qv-menu qv-fade">
          <p className="qv-update__title">{title}</p>
          <p className="qv-update__state">{stateText}</p>
          {notes.length > 0 && (
            <ul className="qv-update__notes">
              {notes.map((line, index) => (
                <li key={index}>{line}</li>
              ))}
            </ul>
          )}
        </div>
      )}
    </div>
  );
}
