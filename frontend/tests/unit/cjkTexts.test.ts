import { describe, expect, it } from "vitest";
import { translateEngineMessage } from "../../src/engine-text/messages";
import { LOCALE_LOADERS, lookup } from "../../src/i18n/dictionary";
import type { Translate } from "../../src/i18n";
import type { Dictionary } from "../../src/i18n/types";

const JA = await LOCALE_LOADERS.ja();
const ZH_CN = await LOCALE_LOADERS["zh-CN"]();

// Kana, CJK ideographs and the full-width forms the texts use.
const WIDE = "\\u3000-\\u30ff\\u3400-\\u9fff\\uff00-\\uffef";

function offenders(dictionary: Dictionary, pattern: RegExp): string[] {
  return Object.entries(dictionary)
    .filter(([, text]) => pattern.test(text))
    .map(([key, text]) => `${key}: ${text}`);
}

describe.each([
  ["ja", JA],
  ["zh-CN", ZH_CN],
])("%s texts", (_code, dictionary) => {
  const t: Translate = (key, params) => lookup(dictionary, key, params);

  it("puts no blank between two wide characters", () => {
    expect(offenders(dictionary, new RegExp(`[${WIDE}] +[${WIDE}]`, "u"))).toEqual([]);
  });

  it("follows a wide character with full-width punctuation, never a half-width comma, stop, colon or question mark", () => {
    expect(offenders(dictionary, new RegExp(`[${WIDE}][,.:;?!]`, "u"))).toEqual([]);
  });

  it("names the total before the selected count in the event-choice line", () => {
    const line = t("fmodMigration.choices.count", { selected: "3", total: "10" });
    expect(line).toContain("3");
    expect(line.indexOf("10")).toBeLessThan(line.indexOf("3"));
  });

  it("turns engine messages into sentences of the language that keep the engine's part", () => {
    const closed = translateEngineMessage(t, "O FMOD Studio fechou sem terminar a verificacao.");
    expect(closed).toMatch(/。$/);
    expect(translateEngineMessage(t, "O FMOD Studio fechou sem terminar a verificacao. exit 3")).toBe(
      `${closed}exit 3`,
    );

    const blocked = translateEngineMessage(t, "Caminho fora do projeto bloqueado: C:/mods/x y");
    expect(blocked).toContain("C:/mods/x y");
    expect(blocked).not.toContain("Caminho");

    const missing = translateEngineMessage(
      t,
      'O evento antigo aponta para objetos que nao existem no projeto novo (output "Master Bus", folder).',
    );
    expect(missing).toContain(
      `${t("fmodMigration.reference.output")} "Master Bus", ${t("fmodMigration.reference.folder")}`,
    );
    expect(missing).not.toMatch(/nao existem|output "/);
  });
});
