import { act, cleanup, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createBrowserFallback } from "../../src/bridge/fallback";
import { useInterfaceScale } from "../../src/shell/scale";

const bridge = createBrowserFallback(window);
let seen: { scale: number; showScaleIndicator: boolean } = { scale: 0, showScaleIndicator: false };
function Probe() {
  seen = useInterfaceScale(bridge);
  return null;
}

function wheel(deltaY: number, ctrlKey = true) {
  const event = new WheelEvent("wheel", { deltaY, ctrlKey, cancelable: true, bubbles: true });
  act(() => {
    document.body.dispatchEvent(event);
  });
  return event;
}

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("Ctrl and the wheel", () => {
  it("steps by 5 per event, stores each scale and keeps the indicator until 900 ms after the last step", () => {
    const zoom = vi.spyOn(bridge.ui, "setZoomFactor");
    render(<Probe />);
    expect(localStorage.getItem("qv-hud-scale")).toBe("85");
    const first = wheel(-3);
    expect(first.defaultPrevented).toBe(true);
    act(() => vi.advanceTimersByTime(500));
    wheel(-300);
    act(() => vi.advanceTimersByTime(500));
    wheel(0);
    expect(seen).toEqual({ scale: 90, showScaleIndicator: true });
    expect(zoom.mock.calls.map((c) => c[0])).toEqual([85, 90, 95, 90]);
    expect(localStorage.getItem("qv-hud-scale")).toBe("90");
    act(() => vi.advanceTimersByTime(899));
    expect(seen.showScaleIndicator).toBe(true);
    act(() => vi.advanceTimersByTime(1));
    expect(seen.showScaleIndicator).toBe(false);
  });

  it("leaves the wheel alone without Ctrl and stops listening when unmounted", () => {
    const { unmount } = render(<Probe />);
    const plain = wheel(-100, false);
    expect(plain.defaultPrevented).toBe(false);
    expect(seen).toEqual({ scale: 85, showScaleIndicator: false });
    unmount();
    expect(wheel(-100).defaultPrevented).toBe(false);
  });

  it("keeps a scale at its limit and still shows the indicator", () => {
    localStorage.setItem("qv-hud-scale", "70");
    render(<Probe />);
    wheel(100);
    expect(seen).toEqual({ scale: 70, showScaleIndicator: true });
  });

  it("stops the wheel before any other handler of the page sees it", () => {
    render(<Probe />);
    const other = vi.fn();
    document.body.addEventListener("wheel", other);
    wheel(-1);
    expect(other).not.toHaveBeenCalled();
    document.body.removeEventListener("wheel", other);
  });
});
