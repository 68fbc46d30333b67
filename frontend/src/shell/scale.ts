import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { DesktopBridge, type DesktopBridgeApi } from "../bridge";

export const DEFAULT_SCALE_PERCENT = 85;
export const MIN_SCALE_PERCENT = 70;
export const MAX_SCALE_PERCENT = 125;
export const SCALE_STEP_PERCENT = 5;
export const SCALE_STORAGE_KEY = "qv-hud-scale";
export const SCALE_INDICATOR_MS = 900;

const TITLEBAR_BASE = { height: 32, controls: 138, tool: 44, actions: 88 } as const;

export function normalizeScale(value: unknown): number {
  if (typeof value !== "number" || !Number.isFinite(value)) return DEFAULT_SCALE_PERCENT;
  const nearest = Math.floor(value / SCALE_STEP_PERCENT + 0.5) * SCALE_STEP_PERCENT;
  return Math.min(MAX_SCALE_PERCENT, Math.max(MIN_SCALE_PERCENT, nearest));
}

function storage(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

// A storage that throws (a locked-down profile) must not keep the window from showing: the scale
// then lives only for this page.
function readText(key: string): string | null {
  try {
    return storage()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

function writeText(key: string, value: string): void {
  try {
    storage()?.setItem(key, value);
  } catch {
    // see readText
  }
}

export function readStoredScale(): number {
  const stored = readText(SCALE_STORAGE_KEY);
  const nothingStored = stored === null || stored === "";
  // parseInt reads leading blanks, a sign and the digits up to the first other character.
  const value = nothingStored ? DEFAULT_SCALE_PERCENT : Number.parseInt(stored, 10);
  const scale = normalizeScale(value);
  if (nothingStored) writeText(SCALE_STORAGE_KEY, String(scale));
  return scale;
}

export function titlebarSizes(percent: number): Record<string, string> {
  const s = Math.max(10, Number.isFinite(percent) ? percent : 100) / 100;
  return {
    "--qv-titlebar-height": `${Math.ceil(TITLEBAR_BASE.height / s)}px`,
    "--qv-titlebar-controls-width": `${Math.ceil(TITLEBAR_BASE.controls / s)}px`,
    "--qv-titlebar-reload-width": `${Math.ceil(TITLEBAR_BASE.tool / s)}px`,
    "--qv-titlebar-actions-width": `${Math.ceil(TITLEBAR_BASE.actions / s)}px`,
    "--qv-titlebar-language-width": "64px",
  };
}

export function applyInterfaceScale(percent: number, bridge: DesktopBridgeApi = DesktopBridge): void {
  const root = document.documentElement;
  for (const [name, value] of Object.entries(titlebarSizes(percent))) root.style.setProperty(name, value);
  try {
    bridge.ui.setZoomFactor(percent);
  } catch (error) {
    console.error("Failed to set app zoom:", error);
    document.body.style.setProperty("zoom", `${percent}%`);
  }
}

export function useInterfaceScale(bridge: DesktopBridgeApi = DesktopBridge): {
  scale: number;
  showScaleIndicator: boolean;
} {
  const [scale, setScale] = useState(readStoredScale);
  const [showScaleIndicator, setShowScaleIndicator] = useState(false);
  const hideTimer = useRef<number | undefined>(undefined);

  // Before the browser paints: the title-bar sizes on the root element restyle the whole page, so
  // set after the first paint they would cost the window's first frame a second full layout.
  useLayoutEffect(() => {
    applyInterfaceScale(scale, bridge);
    writeText(SCALE_STORAGE_KEY, String(scale));
  }, [scale, bridge]);

  useEffect(() => {
    const onWheel = (event: WheelEvent) => {
      if (!event.ctrlKey) return;
      event.preventDefault();
      event.stopPropagation();
      const step = event.deltaY < 0 ? SCALE_STEP_PERCENT : -SCALE_STEP_PERCENT;
      setScale((current) => normalizeScale(current + step));
      setShowScaleIndicator(true);
      window.clearTimeout(hideTimer.current);
      hideTimer.current = window.setTimeout(() => setShowScaleIndicator(false), SCALE_INDICATOR_MS);
    };
    window.addEventListener("wheel", onWheel, { capture: true, passive: false });
    return () => {
      window.removeEventListener("wheel", onWheel, { capture: true });
      window.clearTimeout(hideTimer.current);
    };
  }, []);

  return { scale, showScaleIndicator };
}
