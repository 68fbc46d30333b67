import { beforeEach, describe, expect, it, vi } from "vitest";
import {
  applyInterfaceScale,
  normalizeScale,
  readStoredScale,
  SCALE_STORAGE_KEY,
  titlebarSizes,
} from "../../src/shell/scale";
import { createBrowserFallback } from "../../src/bridge/fallback";

describe("normalizeScale", () => {
  it.each([
    [87.4, 85],
    [87.5, 90],
    [72, 70],
    [130, 125],
    [50, 70],
    [-2.5, 70],
    [Number.NaN, 85],
    [Number.POSITIVE_INFINITY, 85],
    ["90", 85],
    [undefined, 85],
  ])("%j gives %d", (value, expected) => {
    expect(normalizeScale(value)).toBe(expected);
  });
});

describe("readStoredScale", () => {
  beforeEach(() => localStorage.clear());

  it.each([
    [null, 85, "85"],
    ["", 85, "85"],
    ["90", 90, "90"],
    ["87", 85, "87"],
    ["abc", 85, "abc"],
    ["300", 125, "300"],
    ["92.5", 90, "92.5"],
    ["  +95px", 95, "  +95px"],
  ])("stored %j starts at %d (storage then holds %j)", (stored, expected, after) => {
    if (stored !== null) localStorage.setItem(SCALE_STORAGE_KEY, stored);
    expect(readStoredScale()).toBe(expected);
    expect(localStorage.getItem(SCALE_STORAGE_KEY)).toBe(after);
  });

  it("answers the default when storage itself throws", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("denied");
    });
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("denied");
    });
    expect(readStoredScale()).toBe(85);
  });
});

describe("title-bar sizes", () => {
  it.each([
    [70, [46, 198, 63, 126]],
    [85, [38, 163, 52, 104]],
    [100, [32, 138, 44, 88]],
    [125, [26, 111, 36, 71]],
  ])("scale %d", (scale, [height, controls, tool, actions]) => {
    expect(titlebarSizes(scale)).toEqual({
      "--qv-titlebar-height": `${height}px`,
      "--qv-titlebar-controls-width": `${controls}px`,
      "--qv-titlebar-reload-width": `${tool}px`,
      "--qv-titlebar-actions-width": `${actions}px`,
      "--qv-titlebar-language-width": "64px",
    });
  });

  it("sets the sizes on the root and asks the bridge for the zoom", () => {
    const bridge = createBrowserFallback(window);
    const zoom = vi.spyOn(bridge.ui, "setZoomFactor");
    applyInterfaceScale(85, bridge);
    expect(document.documentElement.style.getPropertyValue("--qv-titlebar-height")).toBe("38px");
    expect(zoom).toHaveBeenCalledWith(85);
  });

  it("zooms the body itself when the zoom request throws at once", () => {
    const bridge = createBrowserFallback(window);
    vi.spyOn(bridge.ui, "setZoomFactor").mockImplementation(() => {
      throw new Error("no zoom");
    });
    const log = vi.spyOn(console, "error").mockImplementation(() => undefined);
    applyInterfaceScale(110, bridge);
    expect(document.body.style.getPropertyValue("zoom")).toBe("110%");
    expect(log).toHaveBeenCalledWith("Failed to set app zoom:", expect.any(Error));
  });
});
