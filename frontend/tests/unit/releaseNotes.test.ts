import { describe, expect, it } from "vitest";
import { parseReleaseNotes, releaseNoteLanguageKey } from "../../src/shell/releaseNotes";

const BILINGUAL = "## en\n- Faster plans\n## pt-br\n- Planos mais rapidos";

describe("parseReleaseNotes", () => {
  it.each([
    ["a Japanese page gets English", BILINGUAL, "ja", ["Faster plans"]],
    ["a Portuguese page gets Portuguese", BILINGUAL, "pt-BR", ["Planos mais rapidos"]],
    ["a Russian page gets English", BILINGUAL, "ru", ["Faster plans"]],
    [
      "notes without headings keep every line, markers removed",
      "- one\r\n* two\n\n• three\n12) four\n3. five",
      "en",
      ["one", "two", "three", "four", "five"],
    ],
    ["the only section is taken for any language", "## RU\nПривет", "en", ["Привет"]],
    ["a marker without a blank stays", "-dash\n1)x", "en", ["-dash", "1)x"]],
    ["other headings are dropped and open no section", "#### en\nline\n# English\nmore", "ru", ["line", "more"]],
    ["a heading in upper case with blanks counts", "###   ZH-CN  \n中文\n### en\nEnglish", "zh-CN", ["中文"]],
    ["an empty language section falls through", "# es\n# en\nhello", "es", ["hello"]],
    ["untitled lines serve when no section matches", "intro\n## ja\n日本", "ru", ["intro"]],
    ["absent notes give nothing", undefined, "en", []],
  ])("%s", (_name, notes, language, expected) => {
    expect(parseReleaseNotes(notes, language)).toEqual(expected);
  });
});

describe("releaseNoteLanguageKey", () => {
  it.each([
    ["pt-BR", "pt-br"],
    ["PT", "pt-br"],
    ["zh-CN", "zh-cn"],
    ["zh", "zh-cn"],
    ["en-GB", "en"],
    ["ru", "ru"],
  ])("%s files under %s", (tag, key) => {
    expect(releaseNoteLanguageKey(tag)).toBe(key);
  });
});
