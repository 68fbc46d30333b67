import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { LanguageProvider } from "../../src/i18n";
import { DictionaryCache } from "../../src/i18n/dictionary";
import { isUpdateVisible, UpdateButton, updatePercent } from "../../src/shell/UpdateButton";
import type { UpdateStatus } from "../../src/types/records";

beforeEach(() => localStorage.setItem("roduze-app-language", "pt-BR"));
afterEach(cleanup);

const draw = (status: UpdateStatus, installing = false, onInstall = vi.fn()) =>
  render(
    <LanguageProvider cache={new DictionaryCache({})}>
      <UpdateButton status={status} installing={installing} onInstall={onInstall} />
    </LanguageProvider>,
  );

describe("update indicator", () => {
  it.each([
    [{ progressPercent: 37.6 }, 38],
    [{ progressPercent: 100.4 }, 100],
    [{ progressPercent: 0.5 }, 1],
    [{ progressPercent: -3 }, 0],
    [{}, 0],
  ])("rounds %j to %d percent", (fields, percent) => {
    expect(updatePercent({ state: "downloading", supported: true, ...fields })).toBe(percent);
  });

  it.each([
    ["idle", false],
    ["error", false],
    ["downloading", true],
    ["ready", true],
  ])("state %s shows the indicator: %s", (state, visible) => {
    expect(isUpdateVisible({ state, supported: true })).toBe(visible);
    const { container } = draw({ state, supported: true });
    expect(container.querySelector(".qv-update") !== null).toBe(visible);
  });

  it("names a version-less update by its title alone and ignores presses while installing", async () => {
    const onInstall = vi.fn();
    draw({ state: "ready", supported: true }, true, onInstall);
    const button = screen.getByRole("button");
    expect(button.getAttribute("aria-label")).toBe("Atualização. Instalando...");
    expect(button.getAttribute("aria-disabled")).toBe("true");
    expect(button.className).toContain("is-installing");
    await act(async () => button.click());
    expect(onInstall).not.toHaveBeenCalled();
  });

  it("installs on a press once ready, and opens its notes on focus", async () => {
    const onInstall = vi.fn();
    draw(
      { state: "ready", supported: true, availableVersion: "1.3.0", releaseNotes: "- Um\n- Dois" },
      false,
      onInstall,
    );
    const button = screen.getByRole("button");
    await act(async () => button.focus());
    const panel = screen.getByRole("tooltip");
    expect(button.getAttribute("aria-describedby")).toBe(panel.id);
    expect(panel.textContent).toBe("Atualização 1.3.0Pronta. Clique para reiniciar e atualizar.UmDois");
    await act(async () => button.click());
    expect(onInstall).toHaveBeenCalledTimes(1);
  });
});
