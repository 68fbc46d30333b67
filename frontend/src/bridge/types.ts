import type {
  AnalyzeReply,
  ApplyPayload,
  ApplyReply,
  BankCheckReply,
  CompareReply,
  EventSelection,
  PlanReply,
  ProgressRecord,
  ProjectInventory,
  StudioCheckReply,
  StudioInfo,
  UpdateStatus,
} from "../types/records";

/** Ends a subscription; calling it again does nothing. */
export type Unsubscribe = () => void;

/** What the host injects before any page script runs (docs/wire-contract.md). */
export interface HostChannel {
  version: number;
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Promise<number>;
  unlisten(event: string, id: number): Promise<void>;
}

declare global {
  interface Window {
    __TOLVARIC_HOST__?: HostChannel;
  }
}

export interface ConfirmLabels {
  ok?: string;
  cancel?: string;
}

export interface PageNotification {
  title?: string;
  body?: string;
  id?: unknown;
  targetType?: unknown;
}

export interface UiBridge {
  focusWindow(): Promise<boolean>;
  getAppVersion(): Promise<string>;
  minimizeWindow(): Promise<boolean>;
  toggleMaximizeWindow(): Promise<boolean>;
  closeWindow(): Promise<boolean>;
  onCloseRequested(handler: () => void): Unsubscribe;
  notifyInitialViewReady(options?: { holdBrandOverlay?: unknown }): Promise<boolean>;
  releaseBrandOverlay(): Promise<boolean>;
  getBrandOverlayActive(): Promise<boolean>;
  onBrandOverlayChange(handler: (active: boolean) => void): Unsubscribe;
  setZoomFactor(percent: number): void;
}

export interface UpdatesBridge {
  getStatus(): Promise<UpdateStatus>;
  installAndRestart(): Promise<boolean>;
  onStatus(handler: (status: UpdateStatus) => void): Unsubscribe;
}

export interface SystemBridge {
  confirm(message: string, labels?: ConfirmLabels): Promise<boolean>;
  showItemInFolder(path: string): Promise<boolean>;
  openUrl(link: unknown): Promise<boolean>;
}

export interface NotificationsBridge {
  show(notification: PageNotification): Promise<boolean>;
}

export interface CompareRequest {
  donorInventory: ProjectInventory;
  targetInventory: ProjectInventory;
}

export interface PlanRequest extends CompareRequest {
  eventSelection?: EventSelection | null;
  scope?: string | null;
}

export interface FmodMigrationBridge {
  cancel(): Promise<boolean>;
  isBusy(): Promise<boolean>;
  selectProjectFolder(title?: string): Promise<string | null>;
  selectOutputFolder(title?: string): Promise<string | null>;
  selectBanksFolder(title?: string): Promise<string | null>;
  selectGameFolder(title?: string): Promise<string | null>;
  gameFolder(): Promise<string>;
  checkModBanks(request: { modFolder: string; gameFolder: string }): Promise<BankCheckReply>;
  analyzeProject(request: { label?: string; projectPath: string }): Promise<AnalyzeReply>;
  compareProjects(request: CompareRequest): Promise<CompareReply>;
  createPlan(request: PlanRequest): Promise<PlanReply>;
  applyMigration(payload: ApplyPayload): Promise<ApplyReply>;
  onProgress(handler: (record: ProgressRecord) => void): Unsubscribe;
  studioInfo(): Promise<StudioInfo>;
  studioCheck(): Promise<StudioCheckReply>;
}

export interface DesktopBridgeApi {
  ui: UiBridge;
  updates: UpdatesBridge;
  system: SystemBridge;
  notifications: NotificationsBridge;
  fmodMigration: FmodMigrationBridge;
}

export const DESKTOP_APP_REQUIRED_ERROR = "Tolvaric Engine needs the desktop app.";
export const BRIDGE_DIALOG_TITLE = "Tolvaric Engine";

export const HOST_EVENTS = {
  progress: "fmod-migration:progress",
  updateStatus: "updates:status",
  closeRequested: "app:close-requested",
  brandOverlayChange: "app:brand-overlay-change",
} as const;

/** The https rule of both link openers: the trimmed link, or null when it must not be opened. */
export function httpsLink(link: unknown): string | null {
  const text = link === undefined || link === null ? "" : String(link).trim();
  return /^https:\/\//i.test(text) ? text : null;
}
