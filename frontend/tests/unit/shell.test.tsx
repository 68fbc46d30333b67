import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createBrowserFallback } from "../../src/bridge/fallback";
import { LanguageProvider, useLanguage } from "../../src/i18n";
import { DictionaryCache } from "../../src/i18n/dictionary";
import { confirmIfBusy, requestClose } from "../../src/shell/busy";
import { resetInitialViewSignalForTests } from "../../src/shell/initialView";
import { RenderErrorBoundary } from "../../src/shell/RenderErrorBoundary";

afterEach(cleanup);
beforeEach(() => {
  localStorage.clear();
  resetInitialViewSignalForTests();
});

const labels = { title: "Broke", description: "desc", reload: "Reload", details: "Details" };

function Thrower(): never {
  throw new Error("render failed <b>bold</b>");
}

describe("error boundary", () => {
  it("shows the error screen and the hidden window once when the first render fails", () => {
    const bridge = createBrowserFallback(window);
    const ready = vi.spyOn(bridge.ui, "notifyInitialViewReady");
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    render(
      <RenderErrorBoundary labels={labels} bridge={bridge}>
        <Thrower />
      </RenderErrorBoundary>,
    );
    expect(screen.getByRole("alert").textContent).toContain("Broke");
    expect(screen.getByText(/render failed <b>bold<\/b>/)).toBeTruthy();
    expect(document.querySelector("b")).toBeNull();
    expect(ready).toHaveBeenCalledTimes(1);
    expect(ready).toHaveBeenCalledWith({ holdBrandOverlay: false });
  });
});

describe("busy confirmation", () => {
  const t = (key: string) => `<${key}>`;

  it.each([
    ["idle engine closes without asking", async () => false, true, [], 1],
    ["busy engine asks and the user goes on", async () => true, true, ["<app.busyConfirm.close>"], 1],
    ["busy engine asks and the user cancels", async () => true, false, ["<app.busyConfirm.close>"], 0],
    ["a failed busy question counts as idle", async () => Promise.reject(new Error("x")), false, [], 1],
  ])("%s", async (_name, isBusy, answer, questions, closes) => {
    const bridge = createBrowserFallback(window);
    bridge.fmodMigration.isBusy = isBusy as () => Promise<boolean>;
    const confirm = vi.spyOn(bridge.system, "confirm").mockResolvedValue(answer);
    const close = vi.spyOn(bridge.ui, "closeWindow");
    await requestClose(bridge, t);
    expect(confirm.mock.calls.map((call) => call[0])).toEqual(questions);
    if (questions.length)
      expect(confirm.mock.calls[0][1]).toEqual({ ok: "<app.continueAnyway>", cancel: "<common.cancel>" });
    expect(close).toHaveBeenCalledTimes(closes);
  });

  it("asks the update question for an update", async () => {
    const bridge = createBrowserFallback(window);
    bridge.fmodMigration.isBusy = async () => true;
    const confirm = vi.spyOn(bridge.system, "confirm").mockResolvedValue(true);
    expect(await confirmIfBusy(bridge, t, "update")).toBe(true);
    expect(confirm.mock.calls[0][0]).toBe("<app.busyConfirm.update>");
  });
});

function Probe() {
  const { language, t, setLanguage } = useLanguage();
  return (
    <div>
      <span data-testid="lang">{language}</span>
      <span data-testid="text">{t("app.close")}</span>
      <button onClick={() => setLanguage("en")}>en</button>
      <button onClick={() => setLanguage("ja")}>ja</button>
    </div>
  );
}

describe("language provider", () => {
  it("throws outside a provider", () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    expect(() => render(<Probe />)).toThrow("APP_LANGUAGE_PROVIDER_MISSING");
  });

  it("starts from a stored unknown code as Portuguese without consulting the system", () => {
    localStorage.setItem("roduze-app-language", "fr");
    render(
      <LanguageProvider cache={new DictionaryCache({})}>
        <Probe />
      </LanguageProvider>,
    );
    expect(screen.getByTestId("lang").textContent).toBe("pt-BR");
    expect(localStorage.getItem("roduze-app-language")).toBe("fr");
  });

  it("shows Portuguese until a language arrives, and ignores a late language after a quick switch", async () => {
    localStorage.setItem("roduze-app-language", "pt-BR");
    const pending: Record<string, (d: Record<string, string>) => void> = {};
    const loader = (code: string) => () => new Promise<Record<string, string>>((resolve) => (pending[code] = resolve));
    const cache = new DictionaryCache({ en: loader("en"), ja: loader("ja") });
    const announced: unknown[] = [];
    window.addEventListener("roduze-app-language-changed", (e) => announced.push((e as CustomEvent).detail));
    render(
      <LanguageProvider cache={cache}>
        <Probe />
      </LanguageProvider>,
    );
    await act(async () => screen.getByText("en").click());
    expect(screen.getByTestId("text").textContent).toBe("Fechar");
    await act(async () => screen.getByText("ja").click());
    await act(async () => pending.en({ "app.close": "Close" }));
    expect(screen.getByTestId("lang").textContent).toBe("ja");
    expect(screen.getByTestId("text").textContent).toBe("Fechar");
    expect(cache.get("en")).toEqual({ "app.close": "Close" });
    await act(async () => pending.ja({ "app.close": "閉じる" }));
    expect(screen.getByTestId("text").textContent).toBe("閉じる");
    await act(async () => screen.getByText("en").click());
    expect(screen.getByTestId("text").textContent).toBe("Close");
    expect(localStorage.getItem("roduze-app-language")).toBe("en");
    expect(announced).toEqual([{ language: "en" }, { language: "ja" }, { language: "en" }]);
  });

  it("follows the announcement of another provider on the page", async () => {
    localStorage.setItem("roduze-app-language", "pt-BR");
    render(
      <LanguageProvider cache={new DictionaryCache({})}>
        <Probe />
      </LanguageProvider>,
    );
    await act(async () => {
      window.dispatchEvent(new CustomEvent("roduze-app-language-changed", { detail: { language: "zh-cn" } }));
    });
    expect(screen.getByTestId("lang").textContent).toBe("pt-BR");
    await act(async () => {
      window.dispatchEvent(new CustomEvent("roduze-app-language-changed", { detail: { language: "ru" } }));
    });
    expect(screen.getByTestId("lang").textContent).toBe("ru");
  });
});
