import { act, cleanup, render } from "@testing-library/react";
import { useRef } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createBrowserFallback } from "../../src/bridge/fallback";
import { focusElementReliably, getFocusableElements, useModalFocusTrap } from "../../src/media/focusTrap";

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "cancelAnimationFrame"] });
  vi.spyOn(document, "hasFocus").mockReturnValue(true);
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  document.body.innerHTML = "";
});

function Dialog({ active, onClose, initial = true }: { active: boolean; onClose?: () => void; initial?: boolean }) {
  const ref = useRef<HTMLDivElement | null>(null);
  useModalFocusTrap(ref, { active, onClose });
  return (
    <div ref={ref} tabIndex={-1} data-testid="dialog">
      <button type="button" data-modal-initial-focus={initial ? "" : undefined}>
        close
      </button>
      <button type="button" disabled>
        out
      </button>
      <button type="button" style={{ opacity: 0 }}>
        faded
      </button>
      <button type="button">last</button>
    </div>
  );
}

const byText = (text: string) =>
  Array.from(document.querySelectorAll("button")).find((button) => button.textContent === text)!;
const press = (key: string, shiftKey = false) => {
  const event = new KeyboardEvent("keydown", { key, shiftKey, bubbles: true, cancelable: true });
  act(() => {
    (document.activeElement ?? document.body).dispatchEvent(event);
  });
  return event;
};

describe("useModalFocusTrap", () => {
  it("keeps opacity-hidden elements and drops disabled and aria-hidden ones", () => {
    const box = document.createElement("div");
    box.innerHTML =
      '<a href="#">a</a><a>no href</a><button disabled>d</button><button aria-hidden="true">h</button><input><span tabindex="-1"></span><span tabindex="0">s</span><button style="opacity:0">o</button>';
    expect(getFocusableElements(box).map((element) => element.textContent || element.tagName)).toEqual([
      "a",
      "INPUT",
      "s",
      "o",
    ]);
    expect(getFocusableElements(null)).toEqual([]);
  });

  it("focuses the marked element, wraps Tab both ways and gives the focus back when it ends", () => {
    const opener = document.createElement("button");
    document.body.appendChild(opener);
    opener.focus();
    const view = render(<Dialog active />);
    act(() => vi.advanceTimersByTime(20));
    expect(document.activeElement).toBe(byText("close"));
    const back = press("Tab", true);
    expect(back.defaultPrevented).toBe(true);
    expect(document.activeElement).toBe(byText("last"));
    const forward = press("Tab");
    expect(forward.defaultPrevented).toBe(true);
    expect(document.activeElement).toBe(byText("close"));
    // In the middle the browser moves the focus itself.
    expect(press("Tab").defaultPrevented).toBe(false);
    view.rerender(<Dialog active={false} />);
    act(() => vi.advanceTimersByTime(20));
    expect(document.activeElement).toBe(opener);
  });

  it("falls back to the first focusable element without a mark", () => {
    render(<Dialog active initial={false} />);
    act(() => vi.advanceTimersByTime(20));
    expect(document.activeElement).toBe(byText("close"));
  });

  it("answers Escape once, through the latest close, and leaves a handled Escape alone", () => {
    const first = vi.fn();
    const latest = vi.fn();
    const view = render(<Dialog active onClose={first} />);
    view.rerender(<Dialog active onClose={latest} />);
    act(() => vi.advanceTimersByTime(20));
    const event = press("Escape");
    expect(event.defaultPrevented).toBe(true);
    expect(latest).toHaveBeenCalledTimes(1);
    expect(first).not.toHaveBeenCalled();
    const handled = new KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true });
    handled.preventDefault();
    act(() => {
      document.dispatchEvent(handled);
    });
    expect(latest).toHaveBeenCalledTimes(1);
  });
});

describe("focusElementReliably", () => {
  it("brings the window forward first when the page lacks the system focus, and focuses again after", async () => {
    vi.mocked(document.hasFocus).mockReturnValue(false);
    vi.spyOn(window, "focus").mockImplementation(() => undefined);
    const bridge = createBrowserFallback(window);
    let answer: (value: boolean) => void = () => undefined;
    const focusWindow = vi
      .spyOn(bridge.ui, "focusWindow")
      .mockReturnValue(new Promise((resolve) => (answer = resolve)));
    const target = document.createElement("button");
    document.body.appendChild(target);
    const focus = vi.spyOn(target, "focus");
    focusElementReliably(target, bridge);
    expect(focusWindow).toHaveBeenCalledTimes(1);
    expect(focus).toHaveBeenCalledTimes(1);
    // The web view may drop that first focus while the window is in the background.
    target.blur();
    await act(async () => answer(true));
    expect(document.activeElement).toBe(target);
  });

  it("ignores a failing host and a missing element", async () => {
    vi.mocked(document.hasFocus).mockReturnValue(false);
    vi.spyOn(window, "focus").mockImplementation(() => undefined);
    const bridge = createBrowserFallback(window);
    vi.spyOn(bridge.ui, "focusWindow").mockRejectedValue(new Error("no window"));
    const target = document.createElement("button");
    document.body.appendChild(target);
    focusElementReliably(target, bridge);
    focusElementReliably(null, bridge);
    await act(async () => undefined);
    expect(document.activeElement).toBe(target);
  });
  it("keeps a focus the user moved on before the retry frame", async () => {
    vi.mocked(document.hasFocus).mockReturnValue(true);
    const frames: FrameRequestCallback[] = [];
    vi.spyOn(window, "requestAnimationFrame").mockImplementation((callback) => frames.push(callback));
    const first = document.createElement("button");
    const next = document.createElement("button");
    document.body.append(first, next);
    focusElementReliably(first, createBrowserFallback(window));
    expect(document.activeElement).toBe(first);
    next.focus();
    for (const frame of frames) frame(0);
    expect(document.activeElement).toBe(next);
    // A focus that did not stick is still repaired.
    focusElementReliably(first, createBrowserFallback(window));
    next.blur();
    first.blur();
    for (const frame of frames.splice(0)) frame(0);
    expect(document.activeElement).toBe(first);
  });
});
