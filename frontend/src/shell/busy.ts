import type { DesktopBridgeApi } from "../bridge";
import type { Translate } from "../i18n";

export type BusyKind = "close" | "update";

/** Whether the caller may go on: at once when the engine is idle, else after the user agrees. */
export async function confirmIfBusy(bridge: DesktopBridgeApi, t: Translate, kind: BusyKind): Promise<boolean> {
  let busy: boolean;
  try {
    busy = await bridge.fmodMigration.isBusy();
  } catch {
    busy = false;
  }
  if (!busy) return true;
  return bridge.system.confirm(t(`app.busyConfirm.${kind}`), {
    ok: t("app.continueAnyway"),
    cancel: t("common.cancel"),
  });
}

export async function requestClose(bridge: DesktopBridgeApi, t: Translate): Promise<void> {
  if (await confirmIfBusy(bridge, t, "close")) await bridge.ui.closeWindow();
}
