import { useEffect, useRef, type RefObject } from "react";
import { DesktopBridge, type DesktopBridgeApi } from "../bridge";

export const FOCUSABLE_SELECTOR = [
  "a[href]",
  "button:not([disabled])",
  "input:not([disabled])",
  "select:not([disabled])",
  "textarea:not([disabled])",
  '[tabindex]:not([tabindex="-1"])',
].join(",");

const INITIAL_FOCUS_ATTRIBUTE = "data-modal-initial-focus";

/** Focusable elements in document order; elements hidden by opacity alone stay in the list. */
export function getFocusableElements(container: Element | null | undefined): HTMLElement[] {
  if (!container) return [];
  return Array.from(container.querySelectorAll<HTMLElement>(FOCUSABLE_SELECTOR)).filter(
    (element) => !element.hasAttribute("disabled") && element.getAttribute("aria-hidden") !== "true",
  );
}

export function focusElement(element: HTMLElement | null | undefined): void {
  if (!element || !element.isConnected || document.activeElement === element) return;
  element.focus({ preventScroll: true });
}

/**
 * Focuses even when the page's window lacks the system focus: the web view then ignores a plain
 * focus call until the host has brought the native window forward, so the focus is set again after.
 */
export function focusElementReliably(
  element: HTMLElement | null | undefined,
  bridge: DesktopBridgeApi = DesktopBridge,
): void {
  if (!element) return;
  const before = document.activeElement;
  // A later try gives way when the focus has meanwhile moved on to something else (the user's Tab
  // within the same frame, say): it only repairs a focus that did not stick.
  const retry = () => {
    const now = document.activeElement;
    if (now && now !== document.body && now !== before && now !== element) return;
    focusElement(element);
  };
  const again = () => {
    retry();
    requestAnimationFrame(retry);
  };
  if (document.hasFocus()) {
    focusElement(element);
    requestAnimationFrame(retry);
    return;
  }
  window.focus();
  focusElement(element);
  bridge.ui.focusWindow().then(again, () => undefined);
}

export interface ModalFocusTrapOptions {
  active?: boolean;
  onClose?: () => void;
  bridge?: DesktopBridgeApi;
}

export function useModalFocusTrap(
  containerRef: RefObject<HTMLElement | null>,
  { active = true, onClose, bridge }: ModalFocusTrapOptions = {},
): void {
  const latestClose = useRef(onClose);
  latestClose.current = onClose;
  const latestBridge = useRef(bridge);
  latestBridge.current = bridge;

  useEffect(() => {
    const root = containerRef.current;
    if (!active || !root) return;
    const focusReliably = (element: HTMLElement | null | undefined) =>
      focusElementReliably(element, latestBridge.current);
    const previous =
      document.activeElement instanceof HTMLElement && document.activeElement !== document.body
        ? document.activeElement
        : null;
    const frame = requestAnimationFrame(() => {
      const initial = root.querySelector<HTMLElement>(`[${INITIAL_FOCUS_ATTRIBUTE}]`);
      focusReliably(initial ?? getFocusableElements(root)[0] ?? root);
    });
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === "Escape") {
        if (!latestClose.current || event.defaultPrevented) return;
        event.preventDefault();
        latestClose.current();
        return;
      }
      if (event.key !== "Tab") return;
      const focusable = getFocusableElements(root);
      if (focusable.length === 0) {
        event.preventDefault();
        focusElement(root);
        return;
      }
      const first = focusable[0];
      const last = focusable[focusable.length - 1];
      if (event.shiftKey && document.activeElement === first) {
        event.preventDefault();
        focusReliably(last);
      } else if (!event.shiftKey && document.activeElement === last) {
        event.preventDefault();
        focusReliably(first);
      }
    };
    document.addEventListener("keydown", onKeyDown);
    return () => {
      cancelAnimationFrame(frame);
      document.removeEventListener("keydown", onKeyDown);
      if (previous && previous.isConnected) focusReliably(previous);
    };
  }, [active, containerRef]);
}
