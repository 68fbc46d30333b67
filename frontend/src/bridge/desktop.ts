import type { AnalyzeReply, ProjectInventory, UpdateStatus } from "../types/records";
import {
  BRIDGE_DIALOG_TITLE,
  HOST_EVENTS,
  httpsLink,
  type DesktopBridgeApi,
  type HostChannel,
  type Unsubscribe,
} from "./types";

/** The notification object a page script stands in for; only what the bridge uses. */
export interface PageNotificationApi {
  readonly permission: string;
}

const toBoolean = (reply: unknown): boolean => Boolean(reply);
const toText = (reply: unknown): string => (reply === null || reply === undefined ? "" : String(reply));
const titleArg = (title: unknown) => ({ title: typeof title === "string" && title !== "" ? title : null });

function withoutUndefined(args: Record<string, unknown>): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(args)) if (value !== undefined) out[key] = value;
  return out;
}

/**
 * Analysed inventories by label, kept by identity: a comparison of exactly these objects lets the
 * engine compare all events without the page sending every event path back.
 */
export class InventoryCache {
  private readonly byLabel = new Map<string, ProjectInventory>();
  remember(label: string | undefined, reply: AnalyzeReply): void {
    if (reply && reply.success === true && reply.inventory) {
      this.byLabel.set(label ?? "fmod_project", reply.inventory);
    }
  }
  eventPathsToSend(label: string, inventory: ProjectInventory): string[] | null {
    if (this.byLabel.get(label) === inventory) return null;
    return Object.keys(inventory?.events ?? {});
  }
}

export function createDesktopBridge(
  host: HostChannel,
  pageNotification: () => PageNotificationApi | undefined = () =>
    typeof window !== "undefined"
      ? (window as unknown as { Notification?: PageNotificationApi }).Notification
      : undefined,
): DesktopBridgeApi {
  const invoke = (command: string, args: Record<string, unknown> = {}) => host.invoke(command, withoutUndefined(args));
  const inventories = new InventoryCache();

  // Returns at once; the host registration completes later and is undone if the caller already left.
  function subscribe(event: string, onPayload: (payload: unknown) => void, onRegistered?: () => void): Unsubscribe {
    let ended = false;
    let id: number | null = null;
    host.listen(event, onPayload).then(
      (newId) => {
        if (ended) {
          void host.unlisten(event, newId).catch(() => undefined);
          return;
        }
        id = newId;
        onRegistered?.();
      },
      (error: unknown) => console.error(`Failed to subscribe to ${event}:`, error),
    );
    return () => {
      if (ended) return;
      ended = true;
      if (id !== null) void host.unlisten(event, id).catch(() => undefined);
    };
  }

  return {
    ui: {
      focusWindow: async () => toBoolean(await invoke("app_focus_window")),
      getAppVersion: async () => toText(await invoke("app_get_version")),
      minimizeWindow: async () => toBoolean(await invoke("window_minimize")),
      toggleMaximizeWindow: async () => toBoolean(await invoke("window_toggle_maximize")),
      closeWindow: async () => toBoolean(await invoke("window_close")),
      onCloseRequested: (handler) => subscribe(HOST_EVENTS.closeRequested, () => handler()),
      notifyInitialViewReady: async (options) =>
        toBoolean(await invoke("app_initial_view_ready", { holdBrandOverlay: Boolean(options?.holdBrandOverlay) })),
      releaseBrandOverlay: async () => toBoolean(await invoke("app_release_brand_overlay")),
      getBrandOverlayActive: async () => toBoolean(await invoke("get_brand_overlay_active")),
      onBrandOverlayChange(handler) {
        let eventsSeen = 0;
        let ended = false;
        const unsubscribe = subscribe(
          HOST_EVENTS.brandOverlayChange,
          (payload) => {
            eventsSeen += 1;
            handler(payload === true);
          },
          () => {
            const seenAtQuery = eventsSeen;
            invoke("get_brand_overlay_active").then(
              (reply) => {
                // An event that arrived meanwhile is newer than the query's answer.
                if (!ended && eventsSeen === seenAtQuery) handler(toBoolean(reply));
              },
              () => undefined,
            );
          },
        );
        return () => {
          ended = true;
          unsubscribe();
        };
      },
      setZoomFactor(percent) {
        invoke("app_set_zoom_factor", { factor: percent }).catch((error: unknown) =>
          console.error("Failed to set app zoom:", error),
        );
      },
    },
    updates: {
      getStatus: async () => (await invoke("get_update_status")) as UpdateStatus,
      installAndRestart: async () => toBoolean(await invoke("install_and_restart_update")),
      onStatus: (handler) => subscribe(HOST_EVENTS.updateStatus, (payload) => handler(payload as UpdateStatus)),
    },
    system: {
      async confirm(message, labels) {
        const okLabel = labels?.ok !== undefined ? labels.ok : "Ok";
        const custom =
          (typeof labels?.ok === "string" && labels.ok !== "") ||
          (typeof labels?.cancel === "string" && labels.cancel !== "");
        const buttons = custom ? { okCancelCustom: [okLabel, labels?.cancel ?? "Cancel"] } : "OkCancel";
        const pressed = await invoke("plugin:dialog|message", {
          message,
          title: BRIDGE_DIALOG_TITLE,
          kind: "warning",
          buttons,
        });
        return pressed === okLabel;
      },
      showItemInFolder: async (path) => toBoolean(await invoke("show_item_in_folder", { fullPath: path })),
      async openUrl(link) {
        const url = httpsLink(link);
        if (url === null) return false;
        await invoke("plugin:opener|open_url", { url });
        return true;
      },
    },
    notifications: {
      async show(notification) {
        const title = toText(notification?.title).trim();
        if (title === "") return false;
        const state = pageNotification()?.permission ?? "default";
        let granted =
          state === "default"
            ? toBoolean(await invoke("plugin:notification|is_permission_granted"))
            : state === "granted";
        if (!granted) granted = (await invoke("plugin:notification|request_permission")) === "granted";
        if (!granted) return false;
        const body = toText(notification.body);
        await invoke("plugin:notification|notify", body === "" ? { title } : { title, body });
        return true;
      },
    },
    fmodMigration: {
      cancel: async () => toBoolean(await invoke("fmod_cancel")),
      isBusy: async () => toBoolean(await invoke("fmod_busy")),
      selectProjectFolder: async (title) =>
        (await invoke("fmod_select_project_folder", titleArg(title))) as string | null,
      selectOutputFolder: async (title) =>
        (await invoke("fmod_select_output_folder", titleArg(title))) as string | null,
      selectBanksFolder: async (title) => (await invoke("fmod_select_banks_folder", titleArg(title))) as string | null,
      selectGameFolder: async (title) => (await invoke("fmod_select_game_folder", titleArg(title))) as string | null,
      gameFolder: async () => toText(await invoke("fmod_game_folder")),
      checkModBanks: async ({ modFolder, gameFolder }) =>
        (await invoke("fmod_check_mod_banks", { modFolder, gameFolder })) as never,
      async analyzeProject({ label, projectPath }) {
        const reply = (await invoke("fmod_analyze_project", { label, projectPath })) as AnalyzeReply;
        inventories.remember(label, reply);
        return reply;
      },
      compareProjects: async ({ donorInventory, targetInventory }) =>
        (await invoke("fmod_compare_projects", {
          donorEventPaths: inventories.eventPathsToSend("donor", donorInventory),
          donorProjectPath: donorInventory.projectPath,
          targetEventPaths: inventories.eventPathsToSend("target", targetInventory),
          targetProjectPath: targetInventory.projectPath,
        })) as never,
      createPlan: async ({ donorInventory, eventSelection, scope, targetInventory }) =>
        (await invoke("fmod_create_plan", {
          donorProjectPath: donorInventory.projectPath,
          eventSelection: eventSelection ?? null,
          scope: scope ? scope : null,
          targetProjectPath: targetInventory.projectPath,
        })) as never,
      applyMigration: async (payload) => (await invoke("fmod_apply_migration", { payload })) as never,
      onProgress: (handler) => subscribe(HOST_EVENTS.progress, (payload) => handler(payload as never)),
      studioInfo: async () => (await invoke("fmod_studio_info")) as never,
      studioCheck: async () => (await invoke("fmod_studio_check")) as never,
    },
  };
}
