import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AppHeader } from "../../src/brand/AppHeader";
import { manualTitle } from "../../src/manual/title";
import { createFilledIcon, createStrokedIcon, QvFolder } from "../../src/brand/icons";
import { INTRO_SEEN_STORAGE_KEY, markIntroSeen, shouldShowIntro, splitThanks } from "../../src/brand/intro";
import { IntroSplash } from "../../src/brand/IntroSplash";
import { KwelbLogo } from "../../src/brand/KwelbLogo";
import { createBrowserFallback } from "../../src/bridge/fallback";
import { LanguageProvider, type LanguageCode } from "../../src/i18n";

afterEach(cleanup);
beforeEach(() => localStorage.clear());

describe("first-run storage", () => {
  const storageWith = (value: string | null | Error) => ({
    getItem: () => {
      if (value instanceof Error) throw value;
      return value;
    },
  });

  it.each([
    ["nothing stored", null, true],
    ["an empty value", "", true],
    ["a stored time", "2026-01-01T00:00:00.000Z", false],
    ["any other text", "x", false],
    ["storage that throws", new Error("locked"), false],
  ])("%s", (_name, value, expected) => {
    expect(shouldShowIntro(storageWith(value))).toBe(expected);
  });

  it("stores the dismissal time as 24 characters of UTC text, and a failed write is ignored", () => {
    markIntroSeen(localStorage, new Date(Date.UTC(2026, 2, 4, 5, 6, 7, 8)));
    expect(localStorage.getItem(INTRO_SEEN_STORAGE_KEY)).toBe("2026-03-04T05:06:07.008Z");
    expect(() =>
      markIntroSeen({
        setItem: () => {
          throw new Error("full");
        },
      }),
    ).not.toThrow();
  });
});

describe("thanks line", () => {
  it.each([
    ["name in the middle", "Thanks for choosing {{app}}!", { before: "Thanks for choosing ", app: "T", after: "!" }],
    [
      "name first",
      "{{app}} をお選びいただきありがとうございます",
      { before: "", app: "T", after: " をお選びいただきありがとうございます" },
    ],
    ["only the first of two is highlighted", "{{app}} and {{app}}", { before: "", app: "T", after: " and T" }],
    ["no name", "Thanks", { before: "Thanks", app: null, after: "" }],
  ])("%s", (_name, template, expected) => {
    expect(splitThanks(template, "T")).toEqual(expected);
  });
});

describe("icon factories", () => {
  it("keeps a stroked icon's line width in pixels and gives each icon its name and class", () => {
    const Line = createStrokedIcon("Line", "M0 0h24");
    const { container } = render(<Line size={16} strokeWidth={2} absoluteStrokeWidth className="x" data-role="r" />);
    const svg = container.querySelector("svg")!;
    expect(svg.getAttribute("stroke-width")).toBe("3");
    expect(svg.getAttribute("width")).toBe("16");
    expect(svg.getAttribute("class")).toBe("qv-icon x");
    expect(svg.getAttribute("aria-hidden")).toBe("true");
    expect(svg.getAttribute("data-role")).toBe("r");
    expect(svg.getAttribute("stroke-linecap")).toBe("square");
    expect(Line.displayName).toBe("Line");
    expect(QvFolder.displayName).toBe("QvFolder");
  });

  it("fills a filled icon with its colour and ignores stroke settings", () => {
    const Dot = createFilledIcon("Dot", "M0 0h2v2z");
    const { container } = render(<Dot color="#f00" strokeWidth={5} absoluteStrokeWidth />);
    const svg = container.querySelector("svg")!;
    expect(svg.getAttribute("fill")).toBe("#f00");
    expect(svg.getAttribute("stroke-width")).toBeNull();
    expect(svg.getAttribute("width")).toBe("24");
  });
});

describe("lockup", () => {
  it("draws the tag only when given, and hands its size unit to the style sheet", () => {
    const { container, rerender } = render(<KwelbLogo word="TOLVARIC" tag="ENGINE" size="lg" />);
    expect(container.querySelector(".qv-logo__tag")?.textContent).toBe("ENGINE");
    expect((container.firstChild as HTMLElement).style.getPropertyValue("--qv-logo-size")).toBe("58px");
    expect(container.querySelector(".qv-logo__word")?.getAttribute("data-text")).toBe("TOLVARIC");
    rerender(<KwelbLogo word="TOLVARIC" />);
    expect(container.querySelector(".qv-logo__tag")).toBeNull();
    expect((container.firstChild as HTMLElement).style.getPropertyValue("--qv-logo-size")).toBe("46px");
  });
});

describe("header", () => {
  it.each([
    ["pt-BR", "Manual"],
    ["en", "Manual"],
    ["es", "Manual"],
    ["ja", "マニュアル"],
    ["zh-CN", "使用手册"],
    ["ru", "Руководство"],
  ] as [LanguageCode, string][])("names the manual button in %s", (language, title) => {
    expect(manualTitle(language)).toBe(title);
  });

  it("presses the manual button exactly while the manual is open and reports each press", () => {
    const toggle = vi.fn();
    const bridge = createBrowserFallback(window);
    const { rerender } = render(
      <LanguageProvider>
        <AppHeader manualOpen={false} onToggleManual={toggle} bridge={bridge} />
      </LanguageProvider>,
    );
    const button = screen.getByRole("button", { name: "Manual" });
    expect(button.getAttribute("aria-pressed")).toBe("false");
    expect(button.classList.contains("is-active")).toBe(false);
    act(() => button.click());
    expect(toggle).toHaveBeenCalledTimes(1);
    rerender(
      <LanguageProvider>
        <AppHeader manualOpen onToggleManual={toggle} bridge={bridge} />
      </LanguageProvider>,
    );
    expect(button.getAttribute("aria-pressed")).toBe("true");
    expect(button.classList.contains("is-active")).toBe(true);
    // Outside the desktop host the sticker is never in use, so the lockup stays in the header.
    expect(document.querySelector(".qv-header .qv-logo")).not.toBeNull();
  });
});

describe("splash timers", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  function renderSplash(release = vi.fn(), done = vi.fn()) {
    const view = render(
      <LanguageProvider>
        <IntroSplash appName="Tolvaric Engine" onReleaseSticker={release} onDone={done} />
      </LanguageProvider>,
    );
    return { ...view, release, done };
  }

  it("keeps its timers through a re-draw while leaving, and clears them when removed early", () => {
    const { release, done, rerender, unmount } = renderSplash();
    act(() => vi.advanceTimersByTime(3000));
    const later = vi.fn();
    rerender(
      <LanguageProvider>
        <IntroSplash appName="Tolvaric Engine" onReleaseSticker={release} onDone={later} />
      </LanguageProvider>,
    );
    act(() => vi.advanceTimersByTime(660));
    expect(release).toHaveBeenCalledTimes(1);
    expect(done).not.toHaveBeenCalled();
    expect(later).toHaveBeenCalledTimes(1);
    unmount();

    const early = renderSplash();
    act(() => vi.advanceTimersByTime(3100));
    early.unmount();
    act(() => vi.advanceTimersByTime(5000));
    expect(early.release).not.toHaveBeenCalled();
    expect(early.done).not.toHaveBeenCalled();
  });
});
