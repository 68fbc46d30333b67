import { act, cleanup, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { COPIED_FEEDBACK_MS, useCopyContactHandle } from "../../src/manual/panel/useCopyContactHandle";

const writeText = vi.fn<(text: string) => Promise<void>>();

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
  writeText.mockReset();
  Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("useCopyContactHandle", () => {
  it("marks a copy for a while and starts the while again on a second copy", async () => {
    writeText.mockResolvedValue(undefined);
    const { result } = renderHook(() => useCopyContactHandle("someone"));
    await act(() => result.current.copy());
    expect(writeText).toHaveBeenCalledWith("someone");
    expect(result.current.copied).toBe(true);
    act(() => vi.advanceTimersByTime(COPIED_FEEDBACK_MS - 100));
    await act(() => result.current.copy());
    act(() => vi.advanceTimersByTime(COPIED_FEEDBACK_MS - 1));
    expect(result.current.copied).toBe(true);
    act(() => vi.advanceTimersByTime(1));
    expect(result.current.copied).toBe(false);
  });

  it.each([
    ["a refused write", () => writeText.mockRejectedValue(new Error("denied"))],
    [
      "a page without a clipboard",
      () => Object.defineProperty(navigator, "clipboard", { value: undefined, configurable: true }),
    ],
  ])("shows no mark after %s", async (_name, arrange) => {
    arrange();
    const { result } = renderHook(() => useCopyContactHandle("someone"));
    await act(() => result.current.copy());
    expect(result.current.copied).toBe(false);
  });
});
