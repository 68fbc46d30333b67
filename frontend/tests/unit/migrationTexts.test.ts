import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { LOCALE_LOADERS, PT_BR_TRANSLATIONS, placeholderNames } from "../../src/i18n/dictionary";

// Every key the migration views look up, literal ones read from their sources, the rest built
// from the codes they are made of.
const SOURCES = join(__dirname, "../../src/migration");
const literal = readdirSync(SOURCES)
  .filter((name) => /\.tsx?$/.test(name))
  .flatMap((name) => [
    ...readFileSync(join(SOURCES, name), "utf8").matchAll(/"((?:fmodMigration|common|modForm)\.[A-Za-z0-9_.]+)"/g),
  ])
  .map((match) => match[1]);
const built = [
  ...["simple", "advanced"].map((m) => `fmodMigration.mode.${m}`),
  ...["changes", "aggressive"].map((s) => `fmodMigration.scope.${s}`),
  ...["copy", "direct"].map((m) => `fmodMigration.applyMode.${m}`),
  ...["all", "event_folders", "banks"].flatMap((m) => [
    `fmodMigration.eventScope.${m}`,
    `fmodMigration.eventScope.${m}Description`,
  ]),
  ...["low", "medium", "high"].map((r) => `fmodMigration.risk.${r}`),
  ...[
    "kept_new",
    "needs_missing",
    "not_written",
    "moved",
    "without_automation",
    "kept_routing",
    "no_table",
    "other_format",
  ].map((r) => `fmodMigration.leftBehind.reason.${r}`),
];
const KEYS = [...new Set([...literal, ...built])].sort();

describe("migration texts", () => {
  it("finds the keys it checks", () => {
    expect(KEYS.length).toBeGreaterThan(100);
    expect(KEYS).toContain("fmodMigration.studioCheck.ok");
  });

  it.each(Object.entries(LOCALE_LOADERS))(
    "%s carries every key with the Portuguese placeholders",
    async (_code, load) => {
      const dictionary = await load();
      for (const key of KEYS) {
        expect(PT_BR_TRANSLATIONS[key], `pt-BR ${key}`).toBeTruthy();
        expect(dictionary[key], key).toBeTruthy();
        expect(placeholderNames(dictionary[key]), key).toEqual(placeholderNames(PT_BR_TRANSLATIONS[key]));
      }
    },
  );
});
