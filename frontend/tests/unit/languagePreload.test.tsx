import { cleanup, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { LanguageProvider, preloadLanguage, useLanguage } from "../../src/i18n";
import { DictionaryCache } from "../../src/i18n/dictionary";
import { prefetchLanguage, sharedLoader } from "../../src/i18n/loaders";
import type { Dictionary } from "../../src/i18n/types";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});
beforeEach(() => localStorage.clear());

const ENGLISH: Dictionary = { "app.close": "Close" };

describe("preloading the start language", () => {
  it("settles once the module has arrived, leaving its dictionary in the cache", async () => {
    const cache = new DictionaryCache({ en: async () => ENGLISH });
    await preloadLanguage("en", cache);
    expect(cache.get("en")).toBe(ENGLISH);
  });

  it("settles without asking for Portuguese, which the page carries", async () => {
    const load = vi.fn(async () => ENGLISH);
    await preloadLanguage("pt-BR", new DictionaryCache({ "pt-BR": load }));
    expect(load).not.toHaveBeenCalled();
  });

  it("settles, without rejecting, when the module fails, and the next load asks again", async () => {
    const load = vi
      .fn<() => Promise<Dictionary>>()
      .mockRejectedValueOnce(new Error("offline"))
      .mockResolvedValue(ENGLISH);
    const cache = new DictionaryCache({ en: load });
    await expect(preloadLanguage("en", cache)).resolves.toBeUndefined();
    expect(cache.get("en")).toBeUndefined();
    await cache.load("en");
    expect(load).toHaveBeenCalledTimes(2);
  });

  it("gives up waiting after the timeout when the module never arrives", async () => {
    vi.useFakeTimers();
    const cache = new DictionaryCache({ en: () => new Promise<Dictionary>(() => undefined) });
    let settled = false;
    void preloadLanguage("en", cache, 500).then(() => {
      settled = true;
    });
    await vi.advanceTimersByTimeAsync(499);
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(settled).toBe(true);
  });

  it("lets the provider draw its first render in the start language, once", async () => {
    localStorage.setItem("roduze-app-language", "en");
    const cache = new DictionaryCache({ en: async () => ENGLISH });
    await preloadLanguage("en", cache);
    const seen: string[] = [];
    function Probe() {
      const { t } = useLanguage();
      seen.push(t("app.close"));
      return null;
    }
    render(
      <LanguageProvider cache={cache}>
        <Probe />
      </LanguageProvider>,
    );
    await new Promise((done) => setTimeout(done, 0));
    expect(seen).toEqual(["Close"]);
  });
});

describe("the start language's early fetch", () => {
  it("shares one request between the early fetch and the load the first render waits on", async () => {
    const load = vi.fn(async () => ENGLISH);
    const shared = sharedLoader(load);
    prefetchLanguage("en", { en: shared });
    const cache = new DictionaryCache({ en: shared });
    await preloadLanguage("en", cache);
    expect(cache.get("en")).toBe(ENGLISH);
    expect(load).toHaveBeenCalledTimes(1);
  });

  it("forgets a failed request, so the next load asks again, and leaves no unhandled rejection", async () => {
    const load = vi
      .fn<() => Promise<Dictionary>>()
      .mockRejectedValueOnce(new Error("offline"))
      .mockResolvedValue(ENGLISH);
    const shared = sharedLoader(load);
    const unhandled = vi.fn();
    process.on("unhandledRejection", unhandled);
    try {
      prefetchLanguage("en", { en: shared });
      await expect(shared()).rejects.toThrow("offline");
      await expect(shared()).resolves.toBe(ENGLISH);
      await new Promise((done) => setTimeout(done, 0));
    } finally {
      process.off("unhandledRejection", unhandled);
    }
    expect(load).toHaveBeenCalledTimes(2);
    expect(unhandled).not.toHaveBeenCalled();
  });

  it("never throws while the main module evaluates, even when asking fails at once", async () => {
    const load = vi.fn<() => Promise<Dictionary>>(() => {
      throw new Error("no document head");
    });
    expect(() => prefetchLanguage("en", { en: sharedLoader(load) })).not.toThrow();
    // The first render's wait still settles, and the page draws in Portuguese.
    const cache = new DictionaryCache({ en: sharedLoader(load) });
    await expect(preloadLanguage("en", cache)).resolves.toBeUndefined();
    expect(cache.get("en")).toBeUndefined();
  });

  it("asks for nothing for Portuguese, which the page carries", () => {
    const load = vi.fn(async () => ENGLISH);
    prefetchLanguage("pt-BR", { en: load });
    expect(load).not.toHaveBeenCalled();
  });
});
