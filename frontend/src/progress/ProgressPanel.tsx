import { Check, X } from "lucide-react";
import { useEffect, useState } from "react";
import { formatNumber, type Translate } from "../i18n";
import {
  canCancel,
  formatElapsed,
  operationPercent,
  partFraction,
  translatePhase,
  type OperationProgress,
  type ProgressPart,
} from "./model";

export interface ProgressPanelProps {
  progress: OperationProgress;
  language: string;
  t: Translate;
  onCancel: () => void;
}

function useClock(running: boolean): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!running) return;
    const timer = window.setInterval(() => setNow(Date.now()), 1000);
    return () => window.clearInterval(timer);
  }, [running]);
  return now;
}

function partCounts(part: ProgressPart): [number, number] | null {
  if (part.step && typeof part.step.total === "number" && part.step.total !== 0)
    return [part.step.current ?? 0, part.step.total];
  if (typeof part.total === "number" && part.total > 1) return [part.current ?? 0, part.total];
  return null;
}

export function ProgressPanel({ progress, language, t, onCancel }: ProgressPanelProps) {
  const now = useClock(!progress.outcome);
  const elapsed = (progress.finishedAt ?? now) - progress.startedAt;
  const percent = operationPercent(progress);
  const stateClass = progress.outcome ?? "running";

  let title: React.ReactNode;
  if (progress.outcome === "done") {
    title = (
      <>
        <Check aria-hidden="true" />
        {t("fmodMigration.op.done", { time: formatElapsed(elapsed) })}
      </>
    );
  } else if (progress.outcome === "cancelled") {
    title = t("fmodMigration.op.cancelled");
  } else {
    title = t(`fmodMigration.op.${progress.operation}`);
  }

  return (
    <section className={`qv-mig-progress is-${stateClass}`} aria-live="polite">
      <div className="qv-mig-progress__head">
        <p className="qv-mig-progress__title">{title}</p>
        {!progress.outcome && (
          <>
            <span className="qv-mig-progress__time">{formatElapsed(elapsed)}</span>
            {progress.operation === "check" ? (
              <span className="qv-mig-progress__fill" />
            ) : (
              <span className="qv-mig-progress__percent">{percent}%</span>
            )}
          </>
        )}
        {canCancel(progress) && (
          <button type="button" className="qv-btn qv-btn--ghost qv-btn--sm" onClick={onCancel}>
            <X aria-hidden="true" />
            {t("common.cancel")}
          </button>
        )}
      </div>
      {progress.outcome !== "done" && progress.operation !== "check" && (
        <>
          <div
            className="qv-mig-progress__bar"
            role="progressbar"
            aria-valuemin={0}
            aria-valuemax={100}
            aria-valuenow={percent}
          >
            <span style={{ width: `${percent}%` }} />
          </div>
          <ul className="qv-mig-progress__parts">
            {progress.parts.map((part) => {
              const shown = part.status === "running" && progress.outcome ? "stopped" : part.status;
              const counts = part.status === "running" ? partCounts(part) : null;
              return (
                <li key={part.key} className={`is-${shown}`}>
                  <span className="qv-mig-progress__mark" aria-hidden="true">
                    {part.status === "done" ? <Check /> : <span className="qv-mig-progress__diamond" />}
                  </span>
                  <span className="qv-mig-progress__name">{part.label}</span>
                  <span className="qv-mig-progress__step">
                    {part.status === "running" && part.step && (
                      <span className="qv-mig-progress__phase">{translatePhase(t, part.step.phase)}</span>
                    )}
                    {counts && (
                      <span className="qv-mig-progress__counts">
                        {formatNumber(counts[0], language)} / {formatNumber(counts[1], language)}
                      </span>
                    )}
                    {part.status === "done" && part.startedAt !== undefined && part.finishedAt !== undefined && (
                      <span className="qv-mig-progress__elapsed">
                        {formatElapsed(part.finishedAt - part.startedAt)}
                      </span>
                    )}
                  </span>
                  {shown === "running" && (
                    <span className="qv-mig-progress__mini">
                      <span style={{ width: `${Math.round(partFraction(part) * 100)}%` }} />
                    </span>
                  )}
                </li>
              );
            })}
          </ul>
        </>
      )}
    </section>
  );
}
