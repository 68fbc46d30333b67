import { act, cleanup, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  BUTTON_ZOOM_STEP,
  ORIGIN_X_PROPERTY,
  ORIGIN_Y_PROPERTY,
  useExpandedImage,
  VIEWER_CLOSE_DELAY_MS,
  WHEEL_ZOOM_STEP,
  ZOOM_CONTROLS_HIDE_MS,
} from "../../src/media/useExpandedImage";

const PICTURE = { title: "Plan", url: "/plan.webp" };
const OTHER = { title: "Apply", url: "/apply.webp" };

beforeEach(() => {
  vi.useFakeTimers({
    toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "cancelAnimationFrame", "performance"],
  });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

/** A stage 400 x 200 px at (100, 50), or without area. */
function stage(width = 400, height = 200) {
  const element = document.createElement("div");
  element.getBoundingClientRect = () => ({
    left: 100,
    top: 50,
    width,
    height,
    right: 100 + width,
    bottom: 50 + height,
    x: 100,
    y: 50,
    toJSON: () => ({}),
  });
  return element;
}

function wheel(deltaY: number, at = { x: 100, y: 50 }, target = stage()) {
  return {
    deltaY,
    clientX: at.x,
    clientY: at.y,
    currentTarget: target,
    preventDefault: vi.fn(),
    stopPropagation: vi.fn(),
  };
}

function openViewer() {
  const hook = renderHook(() => useExpandedImage());
  const picture = document.createElement("img");
  hook.result.current.expandedImageElementRef.current = picture;
  act(() => hook.result.current.openExpandedImage(PICTURE));
  act(() => vi.advanceTimersByTime(20));
  const origin = () => [
    picture.style.getPropertyValue(ORIGIN_X_PROPERTY),
    picture.style.getPropertyValue(ORIGIN_Y_PROPERTY),
  ];
  return { hook, picture, origin };
}

describe("useExpandedImage", () => {
  it("opens hidden, shows on the next frame and centres the origin", () => {
    const hook = renderHook(() => useExpandedImage());
    const picture = document.createElement("img");
    hook.result.current.expandedImageElementRef.current = picture;
    act(() => hook.result.current.openExpandedImage(PICTURE));
    expect(hook.result.current.expandedImage).toEqual(PICTURE);
    expect(hook.result.current.isExpandedImageVisible).toBe(false);
    expect(hook.result.current.isExpandedImageZoomControlsVisible).toBe(false);
    act(() => vi.advanceTimersByTime(20));
    expect(hook.result.current.isExpandedImageVisible).toBe(true);
    expect(picture.style.getPropertyValue(ORIGIN_X_PROPERTY)).toBe("50%");
    expect(document.body.style.overflow).toBe("hidden");
  });

  it("reaches exactly 400% with twelve presses and with seventeen wheel steps", () => {
    const { hook } = openViewer();
    for (let press = 0; press < 12; press++) act(() => hook.result.current.updateExpandedImageZoom(BUTTON_ZOOM_STEP));
    expect(hook.result.current.expandedImageZoom).toBe(4);
    expect(hook.result.current.expandedImageZoomLabel).toBe("400%");
    act(() => hook.result.current.resetExpandedImageZoom());
    const labels: string[] = [];
    for (let step = 0; step < 17; step++) {
      act(() => hook.result.current.handleExpandedImageWheel(wheel(-1)));
      labels.push(hook.result.current.expandedImageZoomLabel);
    }
    expect(labels.slice(0, 3)).toEqual(["118%", "136%", "154%"]);
    expect(labels[15]).toBe("388%");
    expect(hook.result.current.expandedImageZoom).toBe(4);
  });

  it("moves the origin to the pointer on a wheel step and keeps the event to itself", () => {
    const { hook, origin } = openViewer();
    const event = wheel(-1, { x: 200, y: 100 });
    act(() => hook.result.current.handleExpandedImageWheel(event));
    expect(origin()).toEqual(["25%", "25%"]);
    expect(event.preventDefault).toHaveBeenCalled();
    expect(event.stopPropagation).toHaveBeenCalled();
    act(() => hook.result.current.handleExpandedImageWheel(wheel(-1, { x: 900, y: 0 })));
    expect(origin()).toEqual(["100%", "0%"]);
  });

  it("re-centres when a zoom out comes back to 100%", () => {
    const { hook, origin } = openViewer();
    act(() => hook.result.current.handleExpandedImageWheel(wheel(-1, { x: 100, y: 50 })));
    expect(hook.result.current.expandedImageZoomLabel).toBe("118%");
    expect(origin()).toEqual(["0%", "0%"]);
    act(() => hook.result.current.updateExpandedImageZoom(-BUTTON_ZOOM_STEP));
    expect(hook.result.current.expandedImageZoom).toBe(1);
    expect(origin()).toEqual(["50%", "50%"]);
  });

  it("keeps 100% on a wheel step down, re-centres and shows the zoom bar for a while", () => {
    const { hook, origin } = openViewer();
    act(() => hook.result.current.handleExpandedImageWheel(wheel(1, { x: 500, y: 250 })));
    expect(hook.result.current.expandedImageZoom).toBe(1);
    expect(origin()).toEqual(["50%", "50%"]);
    expect(hook.result.current.isExpandedImageZoomControlsVisible).toBe(true);
    act(() => vi.advanceTimersByTime(ZOOM_CONTROLS_HIDE_MS - 1));
    expect(hook.result.current.isExpandedImageZoomControlsVisible).toBe(true);
    act(() => vi.advanceTimersByTime(1));
    expect(hook.result.current.isExpandedImageZoomControlsVisible).toBe(false);
  });

  it("pans only above 100% and leaves the origin alone on a stage without area", () => {
    const { hook, origin } = openViewer();
    act(() => hook.result.current.handleExpandedImageMouseMove({ clientX: 100, clientY: 50, currentTarget: stage() }));
    expect(origin()).toEqual(["50%", "50%"]);
    act(() => hook.result.current.updateExpandedImageZoom(1));
    act(() => hook.result.current.handleExpandedImageMouseMove({ clientX: 100, clientY: 150, currentTarget: stage() }));
    expect(origin()).toEqual(["0%", "50%"]);
    act(() => hook.result.current.handleExpandedImageWheel(wheel(-1, { x: 400, y: 200 }, stage(0, 200))));
    expect(origin()).toEqual(["0%", "50%"]);
    expect(hook.result.current.expandedImageZoom).toBeCloseTo(2 + WHEEL_ZOOM_STEP);
  });

  it("keeps the picture for the fade-out, then clears it and gives the body its scrolling back", () => {
    document.body.style.overflow = "auto";
    const { hook } = openViewer();
    act(() => hook.result.current.updateExpandedImageZoom(1));
    act(() => hook.result.current.closeExpandedImage());
    expect(hook.result.current.isExpandedImageVisible).toBe(false);
    act(() => vi.advanceTimersByTime(VIEWER_CLOSE_DELAY_MS - 1));
    expect(hook.result.current.expandedImage).toEqual(PICTURE);
    act(() => vi.advanceTimersByTime(1));
    expect(hook.result.current.expandedImage).toBeNull();
    expect(hook.result.current.expandedImageZoom).toBe(1);
    expect(document.body.style.overflow).toBe("auto");
  });

  it("shows a picture opened during the fade-out at 100%, untouched by the earlier removal", () => {
    const { hook } = openViewer();
    act(() => hook.result.current.updateExpandedImageZoom(1));
    act(() => hook.result.current.closeExpandedImage());
    act(() => vi.advanceTimersByTime(100));
    act(() => hook.result.current.openExpandedImage(OTHER));
    act(() => vi.advanceTimersByTime(VIEWER_CLOSE_DELAY_MS * 2));
    expect(hook.result.current.expandedImage).toEqual(OTHER);
    expect(hook.result.current.expandedImageZoom).toBe(1);
    expect(hook.result.current.isExpandedImageVisible).toBe(true);
  });

  it("closes on Escape and ignores the wheel once no picture is held", () => {
    const { hook } = openViewer();
    act(() => {
      window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }));
    });
    expect(hook.result.current.isExpandedImageVisible).toBe(false);
    act(() => vi.advanceTimersByTime(VIEWER_CLOSE_DELAY_MS));
    const event = wheel(-1);
    act(() => hook.result.current.handleExpandedImageWheel(event));
    expect(hook.result.current.expandedImageZoom).toBe(1);
    expect(event.preventDefault).not.toHaveBeenCalled();
  });
});
