import { useEffect } from "react";

export const PERF_MARK_PREFIX = "roduze:";
export const PERF_LOG_PREFIX = "[perf][renderer] ";
export const PERF_STORAGE_KEY = "roduze-perf-logs";

export interface RendererPerfRecord {
  name: string;
  at: number;
  detail?: unknown;
}

type PerfHolder = Window & { __RODUZE_RENDERER_PERF__?: RendererPerfRecord[] };

export function isPerfLoggingEnabled(): boolean {
  if (typeof window === "undefined") return false;
  try {
    return window.localStorage.getItem(PERF_STORAGE_KEY) === "1";
  } catch {
    return false;
  }
}

export function recordRendererPerf(name: string, detail?: unknown): void {
  if (typeof window === "undefined") return;
  const holder = window as PerfHolder;
  if (!holder.__RODUZE_RENDERER_PERF__) holder.__RODUZE_RENDERER_PERF__ = [];
  holder.__RODUZE_RENDERER_PERF__.push({ name, at: performance.now(), detail });
}

export function markRendererPerf(name: string, detail?: unknown): void {
  if (typeof performance === "undefined") return;
  try {
    performance.mark(PERF_MARK_PREFIX + name);
  } catch {
    // A mark that cannot be set still leaves its record below.
  }
  recordRendererPerf(name, detail);
  if (isPerfLoggingEnabled()) {
    if (detail === undefined) console.info(PERF_LOG_PREFIX + name);
    else console.info(PERF_LOG_PREFIX + name, detail);
  }
}

export function measureRendererPerf(name: string, startMark: string, endMark: string): PerformanceEntry | null {
  if (typeof performance === "undefined") return null;
  try {
    performance.measure(PERF_MARK_PREFIX + name, PERF_MARK_PREFIX + startMark, PERF_MARK_PREFIX + endMark);
    const entries = performance.getEntriesByName(PERF_MARK_PREFIX + name, "measure");
    const entry = entries.length > 0 ? entries[entries.length - 1] : null;
    if (entry && isPerfLoggingEnabled()) console.info(`${PERF_LOG_PREFIX}${name}: ${entry.duration.toFixed(1)}ms`);
    return entry;
  } catch {
    return null;
  }
}

/** The shell's first hook, so that its effect runs before the shell's own. */
export function useRendererBootMarks(): void {
  useEffect(() => {
    markRendererPerf("app-content-mounted");
    const frame = requestAnimationFrame(() => {
      markRendererPerf("app-first-frame");
      measureRendererPerf("app-first-frame", "app-content-mounted", "app-first-frame");
    });
    return () => cancelAnimationFrame(frame);
  }, []);
}
