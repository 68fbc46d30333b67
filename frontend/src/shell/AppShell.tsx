import { Minus, Square, X } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import { AppHeader } from "../brand/AppHeader";
import { shouldShowIntro } from "../brand/intro";
import { IntroSplash } from "../brand/IntroSplash";
import { DesktopBridge, type DesktopBridgeApi } from "../bridge";
import { LanguageMenu, useLanguage } from "../i18n";
import { ManualPanel, preloadManual } from "../manual/ManualPanel";
import { MigrationPage } from "../migration/MigrationPage";
import { useRendererBootMarks } from "../perf/marks";
import type { UpdateStatus } from "../types/records";
import { confirmIfBusy, requestClose } from "./busy";
import { signalInitialView } from "./initialView";
import { useInterfaceScale } from "./scale";
import { isUpdateVisible, UpdateButton } from "./UpdateButton";

const INITIAL_STATUS: UpdateStatus = { state: "idle", supported: false };

function useUpdateStatus(bridge: DesktopBridgeApi): UpdateStatus {
  const [status, setStatus] = useState<UpdateStatus>(INITIAL_STATUS);
  useEffect(() => {
    let mounted = true;
    bridge.updates.getStatus().then(
      (answer) => {
        if (mounted) setStatus(answer);
      },
      (error: unknown) => console.error("Failed to read the update status:", error),
    );
    const unsubscribe = bridge.updates.onStatus((payload) => {
      if (mounted) setStatus(payload);
    });
    return () => {
      mounted = false;
      unsubscribe();
    };
  }, [bridge]);
  return status;
}

export function AppShell({ bridge = DesktopBridge, showIntro }: { bridge?: DesktopBridgeApi; showIntro?: boolean }) {
  useRendererBootMarks();
  const { t } = useLanguage();
  // Asked once: the first answer decides both the splash and whether the sticker is held for it.
  const [introVisible, setIntroVisible] = useState(() => showIntro ?? shouldShowIntro());
  const holdStickerAtStart = useRef(introVisible).current;
  const [manualOpen, setManualOpen] = useState(false);
  const toggleManual = useCallback(() => setManualOpen((open) => !open), []);
  const releaseSticker = useCallback(() => {
    bridge.ui.releaseBrandOverlay().catch(() => undefined);
  }, [bridge]);
  const endIntro = useCallback(() => setIntroVisible(false), []);
  const { scale, showScaleIndicator } = useInterfaceScale(bridge);
  const [installingUpdate, setInstallingUpdate] = useState(false);
  const installing = useRef(false);

  useEffect(() => {
    signalInitialView(bridge, holdStickerAtStart);
  }, [bridge, holdStickerAtStart]);

  const close = useCallback(() => void requestClose(bridge, t), [bridge, t]);
  // Renewed with t, so the question always comes in the current language.
  useEffect(() => bridge.ui.onCloseRequested(close), [bridge, close]);
  // Effects run in call order: marks, scale, first view, close requests, then the update status.
  const updateStatus = useUpdateStatus(bridge);

  const installUpdate = useCallback(async () => {
    if (installing.current || updateStatus.state !== "ready") return;
    if (!(await confirmIfBusy(bridge, t, "update"))) return;
    installing.current = true;
    setInstallingUpdate(true);
    try {
      const installed = await bridge.updates.installAndRestart();
      if (installed) return;
    } catch (error) {
      console.error("Failed to install the update:", error);
    }
    installing.current = false;
    setInstallingUpdate(false);
  }, [bridge, t, updateStatus.state]);

  // The manual's module comes once the page is idle, so the first open shows it at once.
  useEffect(() => {
    const timer = window.setTimeout(preloadManual, 1500);
    return () => window.clearTimeout(timer);
  }, []);

  const toolsWidth = isUpdateVisible(updateStatus)
    ? "calc(var(--qv-titlebar-language-width) + var(--qv-titlebar-actions-width) - var(--qv-titlebar-reload-width))"
    : "var(--qv-titlebar-language-width)";

  return (
    <div className="qv-app" style={{ ["--qv-titlebar-tools-width" as string]: toolsWidth }}>
      <div className="qv-titlebar-drag-strip" data-tolvaric-drag-region="" aria-hidden="true" />
      <div className="qv-titlebar-window-controls qv-window-no-drag" role="group" aria-label={t("app.windowControls")}>
        <button
          type="button"
          title={t("app.minimize")}
          aria-label={t("app.minimize")}
          onClick={() => void bridge.ui.minimizeWindow()}
        >
          <Minus aria-hidden="true" />
        </button>
        <button
          type="button"
          title={t("app.maximize")}
          aria-label={t("app.maximize")}
          onClick={() => void bridge.ui.toggleMaximizeWindow()}
        >
          <Square aria-hidden="true" />
        </button>
        <button
          type="button"
          className="qv-titlebar-close-button"
          title={t("app.close")}
          aria-label={t("app.close")}
          onClick={close}
        >
          <X aria-hidden="true" />
        </button>
      </div>
      {showScaleIndicator && (
        <div className="qv-scale-indicator" data-testid="scale-indicator">
          <div className="qv-scale-indicator__card qv-menu">
            <p className="qv-meta">{t("app.interfaceScale")}</p>
            <p className="qv-display">{scale}%</p>
          </div>
        </div>
      )}
      <div className="qv-titlebar-reload-control qv-window-no-drag">
        <LanguageMenu />
        <UpdateButton status={updateStatus} installing={installingUpdate} onInstall={() => void installUpdate()} />
        <span className="qv-titlebar-reload-separator" aria-hidden="true" />
      </div>
      <div className="qv-page-column">
        <AppHeader manualOpen={manualOpen} onToggleManual={toggleManual} bridge={bridge} />
        <div className="qv-shell-main">
          <div className="qv-shell-main__page">
            <MigrationPage bridge={bridge} />
          </div>
          <ManualPanel open={manualOpen} onClose={() => setManualOpen(false)} bridge={bridge} />
        </div>
      </div>
      {introVisible && <IntroSplash appName="Tolvaric Engine" onReleaseSticker={releaseSticker} onDone={endIntro} />}
    </div>
  );
}
