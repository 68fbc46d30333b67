import { describe, expect, it } from "vitest";
import { PT_BR_BASE } from "../../src/i18n/tables/ptBR.base";
import {
  EN_ENGINE_TRANSLATIONS,
  ES_ENGINE_TRANSLATIONS,
  JA_ENGINE_TRANSLATIONS,
  PT_BR_ENGINE_TRANSLATIONS,
  RU_ENGINE_TRANSLATIONS,
  ZH_CN_ENGINE_TRANSLATIONS,
} from "../../src/i18n/tables/engine";
import { MODE_TRANSLATIONS } from "../../src/i18n/tables/mode";
import { APP_UPDATE_TRANSLATIONS } from "../../src/i18n/tables/update";
import { PAGE_EXTRA_TRANSLATIONS } from "../../src/i18n/tables/extra";
import { LOCALE_LOADERS, PT_BR_TRANSLATIONS, lookup, placeholderNames } from "../../src/i18n/dictionary";
import { formatMegabytes, formatNumber } from "../../src/i18n/format";
import { normalizeLanguage, systemLanguage, SUPPORTED_LANGUAGES } from "../../src/i18n/languages";
import type { Dictionary, LanguageEntry } from "../../src/i18n/types";

async function allDictionaries(): Promise<Record<string, Dictionary>> {
  const out: Record<string, Dictionary> = { "pt-BR": PT_BR_TRANSLATIONS };
  for (const [code, load] of Object.entries(LOCALE_LOADERS)) out[code] = await load();
  return out;
}

describe("lookup and placeholders", () => {
  const dictionary: Dictionary = {
    "a.count": "{{selected}} of {{total}} go",
    "a.empty": "",
    "a.twice": "{{x}} and {{x}}",
  };
  it.each([
    ["fills the named placeholders and keeps the missing ones", "a.count", { selected: "3" }, "3 of {{total}} go"],
    ["keeps placeholders without params", "a.count", undefined, "{{selected}} of {{total}} go"],
    ["does not rescan inserted values", "a.count", { selected: "{{total}}", total: "9" }, "{{total}} of 9 go"],
    ["leaves a placeholder whose value is its own name", "a.twice", { x: "{{x}}" }, "{{x}} and {{x}}"],
    ["treats undefined as missing", "a.count", { selected: undefined, total: 0 }, "{{selected}} of 0 go"],
    ["falls back to Portuguese for an empty text", "a.empty", undefined, "a.empty"],
    ["shows an unknown key as itself, with params", "no.such.key", { count: 2 }, "no.such.key"],
    ["never reads inherited properties", "constructor", undefined, "constructor"],
  ])("%s", (_name, key, params, expected) => {
    expect(lookup(dictionary, key, params as Record<string, unknown> | undefined)).toBe(expected);
  });

  it("serves Portuguese while a language has no dictionary, and its own text once it has", () => {
    expect(lookup(undefined, "fmodMigration.count.events")).toBe("{{count}} eventos");
    expect(
      lookup({ "fmodMigration.count.events": "{{count}} events" }, "fmodMigration.count.events", { count: "1,204" }),
    ).toBe("1,204 events");
  });

  it("fills the Portuguese choice count with only the selected count", () => {
    expect(lookup(PT_BR_TRANSLATIONS, "fmodMigration.choices.count", { selected: "3" })).toBe(
      "3 de {{total}} eventos vão",
    );
  });
});

describe("system language", () => {
  it.each([
    [["de-DE", "fr"], "en"],
    [["pt-PT"], "pt-BR"],
    [["PT-br"], "pt-BR"],
    [["zh-TW"], "zh-CN"],
    [["fr-FR", "ja-JP"], "ja"],
    [["", "es-MX"], "es"],
    [["ru"], "ru"],
    [[], "en"],
  ])("%j gives %s", (candidates, expected) => {
    const [primary, ...rest] = candidates;
    expect(systemLanguage(primary, rest)).toBe(expected);
  });

  it.each([
    ["en", "en"],
    ["zh-cn", "pt-BR"],
    ["fr", "pt-BR"],
    ["", "pt-BR"],
    [undefined, "pt-BR"],
  ])("normalises %j to %s", (value, expected) => {
    expect(normalizeLanguage(value)).toBe(expected);
  });
});

describe("dictionaries", () => {
  it("carries the catalogue's table sizes", () => {
    expect(Object.keys(PT_BR_BASE)).toHaveLength(139);
    expect(Object.keys(PT_BR_ENGINE_TRANSLATIONS)).toHaveLength(120);
    expect(Object.keys(MODE_TRANSLATIONS.ptBR)).toHaveLength(59);
    expect(Object.keys(APP_UPDATE_TRANSLATIONS.ptBR)).toHaveLength(6);
    expect(Object.keys(PAGE_EXTRA_TRANSLATIONS.ptBR)).toEqual([
      "app.reload",
      "modForm.expandFolder",
      "modForm.collapseFolder",
      "fmodMigration.plan.appliedDirect",
    ]);
    // no key is carried by two tables
    expect(Object.keys(PT_BR_TRANSLATIONS)).toHaveLength(139 + 120 + 59 + 6 + 4);
  });

  it("gives all six languages the same keys in the same order, non-empty, with the same placeholders", async () => {
    const dictionaries = await allDictionaries();
    expect(Object.keys(dictionaries).sort()).toEqual(SUPPORTED_LANGUAGES.map((l) => l.code).sort());
    const keys = Object.keys(PT_BR_TRANSLATIONS);
    for (const [code, dictionary] of Object.entries(dictionaries)) {
      expect(Object.keys(dictionary), code).toEqual(keys);
      for (const key of keys) {
        expect(dictionary[key], `${code} ${key}`).not.toBe("");
        expect(placeholderNames(dictionary[key]), `${code} ${key}`).toEqual(placeholderNames(PT_BR_TRANSLATIONS[key]));
      }
    }
  });

  it("keeps the empty line between the two paragraphs of the busy questions", async () => {
    for (const dictionary of Object.values(await allDictionaries())) {
      for (const key of ["app.busyConfirm.close", "app.busyConfirm.update"]) {
        expect(dictionary[key].split("\n\n")).toHaveLength(2);
      }
    }
  });

  it("gives every text the Portuguese line layout: the same lines, empty where the Portuguese one is empty", async () => {
    // A line-by-line shape catches a lost paragraph break as well as an example list run together.
    const shape = (text: string) => text.split("\n").map((line) => (line.trim() === "" ? "empty" : "text"));
    const multiline = Object.keys(PT_BR_TRANSLATIONS).filter((key) => PT_BR_TRANSLATIONS[key].includes("\n"));
    expect(multiline).toEqual(
      expect.arrayContaining([
        "app.busyConfirm.close",
        "app.busyConfirm.update",
        "fmodMigration.eventScope.folderPlaceholder",
        "fmodMigration.eventScope.bankPlaceholder",
      ]),
    );
    for (const [code, dictionary] of Object.entries(await allDictionaries())) {
      for (const key of Object.keys(PT_BR_TRANSLATIONS)) {
        expect(shape(dictionary[key]), `${code} ${key}`).toEqual(shape(PT_BR_TRANSLATIONS[key]));
      }
    }
  });

  it("carries the page's three extra keys in every language, each with its own text", async () => {
    const extra = ["app.reload", "modForm.expandFolder", "modForm.collapseFolder"];
    const dictionaries = await allDictionaries();
    for (const key of extra) {
      const texts = Object.values(dictionaries).map((dictionary) => dictionary[key]);
      expect(
        texts.every((text) => typeof text === "string" && text.trim() !== ""),
        key,
      ).toBe(true);
      expect(new Set(texts).size, key).toBe(texts.length);
    }
  });

  it("has the English texts of the shell and the update indicator", async () => {
    const en = await LOCALE_LOADERS.en();
    expect(en["app.interfaceScale"]).toBe("Interface scale");
    expect(en["appUpdate.ready"]).toBe("Ready. Click to restart and update.");
    expect(en["fmodMigration.engine.studioNotFound"]).toBe(
      EN_ENGINE_TRANSLATIONS["fmodMigration.engine.studioNotFound"],
    );
    expect(PT_BR_TRANSLATIONS["app.interfaceScale"]).toBe("Escala da interface");
  });
});

describe("formatting", () => {
  it.each([
    ["en", 1234567, "1,234,567"],
    ["pt-BR", 1234567, "1.234.567"],
    ["en", undefined, "0"],
  ])("formats %s %j as %s", (language, value, expected) => {
    expect(formatNumber(value as number | undefined, language)).toBe(expected);
  });

  it("formats sizes in megabytes with at most one fraction digit", () => {
    expect(formatMegabytes(1572864, "en")).toBe("1.5 MB");
    expect(formatMegabytes(1048576 * 10 + 1, "en")).toBe("10 MB");
    expect(formatMegabytes(undefined, "en")).toBe("0 MB");
  });
});

// Texts that are the same in English and in the translated languages on purpose.
const SAME_AS_ENGLISH: Readonly<Record<string, string>> = {
  "fmodMigration.title": "the product name, written the same in every language",
  "fmodMigration.leftBehind.kind.VCA": "FMOD Studio's own class name, which the Studio shows untranslated",
  "fmodMigration.strategy.audioTable": "FMOD Studio's own class name, which the Studio shows untranslated",
};

// Portuguese keeps FMOD Studio's English words for its objects and the English word "base", which
// reads the same in both languages.
const PORTUGUESE_SAME_AS_ENGLISH: Readonly<Record<string, string>> = {
  "fmodMigration.eventScope.banks": "FMOD's word for a bank, kept in Portuguese",
  "fmodMigration.eventScope.bankColumn": "FMOD's word for a bank, kept in Portuguese",
  "fmodMigration.leftBehind.kind.Bank": "FMOD's word for a bank, kept in Portuguese",
  "fmodMigration.reference.bank": "FMOD's word for a bank, kept in Portuguese",
  "fmodMigration.leftBehind.kind.Group": "FMOD's word for a bus, kept in Portuguese",
  "fmodMigration.leftBehind.kind.Return": "FMOD's word for a return bus, kept in Portuguese",
  "fmodMigration.leftBehind.kind.Snapshot": "FMOD's word for a snapshot, kept in Portuguese",
  "fmodMigration.reference.snapshot": "FMOD's word for a snapshot, kept in Portuguese",
  "fmodMigration.reference.preset": "FMOD's word for a preset, kept in Portuguese",
  "fmodMigration.baseline": '"base" is the Portuguese word as well',
  "fmodMigration.strategy.manual": '"manual" is the Portuguese word as well',
  "fmodMigration.plan.metadata": 'Portuguese keeps the English word "metadata"',
};

const ENGINE_TABLES: Readonly<Record<string, Dictionary>> = {
  es: ES_ENGINE_TRANSLATIONS,
  ja: JA_ENGINE_TRANSLATIONS,
  "zh-CN": ZH_CN_ENGINE_TRANSLATIONS,
  ru: RU_ENGINE_TRANSLATIONS,
};
const MODE_ENTRIES: Readonly<Record<string, LanguageEntry>> = { es: "es", ja: "ja", "zh-CN": "zhCN", ru: "ru" };

/** Which of a language's own tables are still exactly the English ones. */
function englishCopies(code: string): Record<string, boolean> {
  const equal = (a: Dictionary, b: Dictionary) => JSON.stringify(a) === JSON.stringify(b);
  return {
    engine: equal(ENGINE_TABLES[code], EN_ENGINE_TRANSLATIONS),
    mode: equal(MODE_TRANSLATIONS[MODE_ENTRIES[code]], MODE_TRANSLATIONS.en),
  };
}

describe("translated languages", () => {
  // Japanese and Chinese are written on a branch of their own; until they arrive their tables are
  // English copies, which this detects rather than assumes.
  const LATE_LANGUAGES = new Set(["ja", "zh-CN"]);

  it.for(["es", "ja", "zh-CN", "ru"] as const)("%s has no text left in English", async (code, context) => {
    const english = await LOCALE_LOADERS.en();
    const dictionary = await LOCALE_LOADERS[code]();
    const same = Object.keys(english).filter((key) => dictionary[key] === english[key]);
    const copied = Object.entries(englishCopies(code)).filter(([, isCopy]) => isCopy);
    if (LATE_LANGUAGES.has(code) && copied.length > 0) {
      context.skip(
        `${code} still has English copies of its ${copied.map(([name]) => name).join(" and ")} texts; not checked until they are written`,
      );
    }
    expect(same.filter((key) => !Object.hasOwn(SAME_AS_ENGLISH, key))).toEqual([]);
  });

  it("has no Portuguese text left in English beyond the names Portuguese modders use as they are", async () => {
    const english = await LOCALE_LOADERS.en();
    const same = Object.keys(english).filter((key) => PT_BR_TRANSLATIONS[key] === english[key]);
    expect(
      same.filter((key) => !Object.hasOwn(SAME_AS_ENGLISH, key) && !Object.hasOwn(PORTUGUESE_SAME_AS_ENGLISH, key)),
    ).toEqual([]);
  });

  it("allows only language-neutral texts: each allowed key reads the same in English and Portuguese", async () => {
    const english = await LOCALE_LOADERS.en();
    for (const key of Object.keys(SAME_AS_ENGLISH)) {
      expect(PT_BR_TRANSLATIONS[key], key).toBeTruthy();
      expect(english[key], key).toBe(PT_BR_TRANSLATIONS[key]);
    }
  });
});
