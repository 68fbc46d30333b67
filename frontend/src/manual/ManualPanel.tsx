import { lazy, Suspense } from "react";
import type { DesktopBridgeApi } from "../bridge";
import "../media/viewer.css";
import "./manual.css";

// The manual's texts and pictures are a module of their own, fetched when the panel first opens
// (or when the page is idle), so they never weigh on the first frame.
const loadPanel = () => import("./panel/ManualPanel");
const LazyPanel = lazy(loadPanel);

/** Starts fetching the manual's module ahead of the first open; a failure is retried on open. */
export function preloadManual(): void {
  loadPanel().catch(() => undefined);
}

export interface ManualPanelProps {
  open?: boolean;
  onClose: () => void;
  bridge?: DesktopBridgeApi;
}

/** Drawn only while open, so each opening starts at the top with the viewer closed. */
export function ManualPanel({ open = true, onClose, bridge }: ManualPanelProps) {
  if (!open) return null;
  return (
    <Suspense fallback={<aside className="qv-manual is-loading" aria-busy="true" />}>
      <LazyPanel onClose={onClose} bridge={bridge} />
    </Suspense>
  );
}
