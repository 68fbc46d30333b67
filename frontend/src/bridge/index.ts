import { createDesktopBridge } from "./desktop";
import { createBrowserFallback } from "./fallback";
import type { DesktopBridgeApi } from "./types";

export * from "./types";

/** Decided once, when this module is first evaluated; it never changes while the page lives. */
export const isDesktopHost: boolean =
  typeof window !== "undefined" && typeof window.__TOLVARIC_HOST__ === "object" && window.__TOLVARIC_HOST__ !== null;

export const DesktopBridge: DesktopBridgeApi = isDesktopHost
  ? createDesktopBridge(window.__TOLVARIC_HOST__!)
  : createBrowserFallback();
