import { existsSync, readFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import { translateEngineMessage } from "../../src/engine-text/messages";
import { translatePhase } from "../../src/progress/model";
import { LOCALE_LOADERS, PT_BR_TRANSLATIONS, lookup } from "../../src/i18n/dictionary";
import type { Dictionary } from "../../src/i18n/types";

// The engine's message catalogue as the build writes it (tools/message_catalogue): every text the
// engine and the command layer give the user, a sample in place of each variable part.
interface CatalogueEntry {
  name: string;
  use: "message" | "phase" | "record";
  text: string;
}

const here = path.dirname(fileURLToPath(import.meta.url));
const catalogueFile = process.env.TOLVARIC_ENGINE_MESSAGES || path.resolve(here, "../../../build/engine_messages.json");
if (!existsSync(catalogueFile)) {
  throw new Error(`${catalogueFile} is missing: build the engine first (the build writes the message catalogue)`);
}
const catalogue = JSON.parse(readFileSync(catalogueFile, "utf8")) as CatalogueEntry[];
const shown = catalogue.filter((entry) => entry.use !== "record");

const LANGUAGES = ["en", "es", "ja", "zh-CN", "ru"] as const;
const dictionaries: Record<string, Dictionary> = { "pt-BR": PT_BR_TRANSLATIONS };
for (const code of LANGUAGES) dictionaries[code] = await LOCALE_LOADERS[code]();

/** The page's text for one catalogue entry and the keys it took from the dictionary. */
function pageText(entry: CatalogueEntry, dictionary: Dictionary): { text: string; keys: string[] } {
  const keys: string[] = [];
  const t = (key: string, params?: Readonly<Record<string, unknown>>) => {
    keys.push(key);
    return lookup(dictionary, key, params);
  };
  const text = entry.use === "phase" ? translatePhase(t, entry.text) : translateEngineMessage(t, entry.text);
  return { text, keys };
}

describe("the engine's message catalogue", () => {
  it("holds the messages that tell whether the project is intact", () => {
    const names = catalogue.map((entry) => entry.name);
    expect(names).toEqual(
      expect.arrayContaining(["PROJECT_RESTORED_NOTE", "RESTORE_FAILED_NOTE_PREFIX", "PHASE_RESTORE"]),
    );
  });

  describe.each(["pt-BR", ...LANGUAGES])("in %s", (code) => {
    const dictionary = dictionaries[code];
    it.each(shown.map((entry) => [entry.name, entry] as const))("translates %s", (_name, entry) => {
      const { text, keys } = pageText(entry, dictionary);
      expect(keys, `the page has no translation of ${JSON.stringify(entry.text)}`).not.toEqual([]);
      for (const key of keys) expect(Object.hasOwn(dictionary, key), `${key} is missing in ${code}`).toBe(true);
      // Portuguese may show the engine's own words ("Lendo assets"), and so may a language that
      // shares them ("Indexando AudioTables" in Spanish); any other text shown unchanged was not
      // translated.
      const sameWords = keys.length === 1 && dictionary[keys[0]] === entry.text.trim();
      if (code !== "pt-BR" && !sameWords) expect(text, entry.text).not.toBe(entry.text.trim());
    });
  });
});
