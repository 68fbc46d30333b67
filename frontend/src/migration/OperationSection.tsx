// Where a running step shows its progress, and where a failed one says why.
import { TriangleAlert } from "lucide-react";
import { translateEngineMessage } from "../engine-text/messages";
import type { Translate } from "../i18n";
import type { OperationKind, OperationProgress } from "../progress/model";
import { ProgressPanel } from "../progress/ProgressPanel";

export function ErrorNotice({ children }: { children: string }) {
  return (
    <p className="qv-notice qv-notice--error" role="alert">
      <TriangleAlert aria-hidden="true" />
      <span>{children}</span>
    </p>
  );
}

interface OperationSectionProps {
  operation: OperationKind;
  progress?: OperationProgress;
  error: string;
  note?: string;
  onCancel: () => void;
  language: string;
  t: Translate;
}

/** The step's progress while it is the latest, and its error; a failure before any step starts is the load's. */
export function OperationSection({ operation, progress, error, note, onCancel, language, t }: OperationSectionProps) {
  const owns = progress?.operation === operation;
  const showsError = error !== "" && (owns || (progress === undefined && operation === "load"));
  if (!owns && !showsError) return null;
  return (
    <section className="qv-mig-section" data-operation={operation}>
      {showsError && <ErrorNotice>{translateEngineMessage(t, error)}</ErrorNotice>}
      {owns && progress && <ProgressPanel progress={progress} language={language} t={t} onCancel={onCancel} />}
      {note !== undefined && <p className="qv-mig-note">{note}</p>}
    </section>
  );
}
