import { AlertTriangle, RefreshCw } from "lucide-react";
import { Component, type ErrorInfo, type ReactNode } from "react";
import { DesktopBridge, type DesktopBridgeApi } from "../bridge";
import { useLanguage } from "../i18n";
import { signalInitialView } from "./initialView";

export interface ErrorLabels {
  title: string;
  description: string;
  reload: string;
  details: string;
}

interface Props {
  labels: ErrorLabels;
  children: ReactNode;
  bridge?: DesktopBridgeApi;
}

export class RenderErrorBoundary extends Component<Props, { error: Error | null }> {
  state = { error: null as Error | null };

  static getDerivedStateFromError(error: unknown) {
    return { error: error instanceof Error ? error : new Error(String(error)) };
  }

  componentDidCatch(error: unknown, info: ErrorInfo) {
    console.error("The interface failed to render:", error, info.componentStack);
  }

  componentDidMount() {
    this.signalWhenFailed();
  }

  componentDidUpdate() {
    this.signalWhenFailed();
  }

  // A failure in the very first render leaves no shell to show the hidden window; the error
  // screen does it instead (at most once per page, shared with the shell's own signal).
  private signalWhenFailed() {
    if (this.state.error) signalInitialView(this.props.bridge ?? DesktopBridge, false);
  }

  render() {
    const { error } = this.state;
    if (!error) return this.props.children;
    const { labels } = this.props;
    return (
      <main role="alert" aria-live="assertive" className="qv-error-screen">
        <div className="qv-error-screen__card">
          <div className="qv-error-screen__row">
            <div className="qv-error-screen__icon">
              <AlertTriangle aria-hidden="true" />
            </div>
            <div>
              <h1 className="qv-error-screen__title">{labels.title}</h1>
              <p className="qv-error-screen__description">{labels.description}</p>
            </div>
          </div>
          <button type="button" className="qv-error-screen__reload" onClick={() => window.location.reload()}>
            <RefreshCw aria-hidden="true" />
            {labels.reload}
          </button>
          <details className="qv-error-screen__details">
            <summary>{labels.details}</summary>
            <pre>{error.stack || error.message}</pre>
          </details>
        </div>
      </main>
    );
  }
}

export function TranslatedErrorBoundary({ children }: { children: ReactNode }) {
  const { t } = useLanguage();
  const labels: ErrorLabels = {
    title: t("app.errorBoundaryTitle"),
    description: t("app.errorBoundaryDescription"),
    reload: t("app.reload"),
    details: t("app.errorBoundaryDetails"),
  };
  return <RenderErrorBoundary labels={labels}>{children}</RenderErrorBoundary>;
}
