import { DESKTOP_APP_REQUIRED_ERROR, httpsLink, type DesktopBridgeApi } from "./types";

const noSubscription = () => () => undefined;
const needsDesktop = async () => ({ success: false as const, error: DESKTOP_APP_REQUIRED_ERROR });

/** The bridge of a page outside the desktop host: everything answers at once and nothing fails. */
export function createBrowserFallback(
  win: Window | undefined = typeof window !== "undefined" ? window : undefined,
): DesktopBridgeApi {
  return {
    ui: {
      focusWindow: async () => {
        win?.focus();
        return true;
      },
      getAppVersion: async () => "",
      minimizeWindow: async () => false,
      toggleMaximizeWindow: async () => false,
      closeWindow: async () => false,
      onCloseRequested: noSubscription,
      notifyInitialViewReady: async () => true,
      releaseBrandOverlay: async () => false,
      getBrandOverlayActive: async () => false,
      onBrandOverlayChange: noSubscription,
      setZoomFactor(percent) {
        const body = win?.document.body;
        if (!body) return;
        const p = Math.max(10, percent);
        body.style.setProperty("zoom", `${p}%`);
        body.style.width = `${10000 / p}%`;
        body.style.height = `${10000 / p}%`;
      },
    },
    updates: {
      getStatus: async () => ({ state: "idle", supported: false }),
      installAndRestart: async () => false,
      onStatus: noSubscription,
    },
    system: {
      confirm: async (message) => (win ? win.confirm(message) : false),
      showItemInFolder: async () => false,
      // Same https rule as the desktop opener, so a link that the program would refuse never
      // opens from a browser either.
      async openUrl(link) {
        const url = httpsLink(link);
        if (url === null || !win) return false;
        win.open(url, "_blank", "noopener,noreferrer");
        return true;
      },
    },
    notifications: { show: async () => false },
    fmodMigration: {
      cancel: async () => false,
      isBusy: async () => false,
      selectProjectFolder: async () => null,
      selectOutputFolder: async () => null,
      selectBanksFolder: async () => null,
      selectGameFolder: async () => null,
      gameFolder: async () => "",
      checkModBanks: needsDesktop,
      analyzeProject: needsDesktop,
      compareProjects: needsDesktop,
      createPlan: needsDesktop,
      applyMigration: needsDesktop,
      onProgress: noSubscription,
      studioInfo: async () => ({ found: false, version: "", wanted: "" }),
      studioCheck: needsDesktop,
    },
  };
}
