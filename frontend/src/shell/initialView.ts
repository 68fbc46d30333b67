import type { DesktopBridgeApi } from "../bridge";

let signalled = false;

/** The host keeps the window hidden until this arrives; it is sent once per page. */
export function signalInitialView(bridge: DesktopBridgeApi, holdBrandOverlay: boolean): void {
  if (signalled) return;
  signalled = true;
  bridge.ui
    .notifyInitialViewReady({ holdBrandOverlay })
    .catch((error: unknown) => console.error("Failed to signal the initial view:", error));
}

export function resetInitialViewSignalForTests(): void {
  signalled = false;
}
