import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { PT_BR_TRANSLATIONS } from "../../src/i18n";
import { MANUAL_CONTENT } from "../../src/manual/panel/content";
import { manualRecord } from "../../src/manual/panel/ManualPanel";
import { MANUAL_SCREENS, MANUAL_SECTION_IDS, type ManualBlock } from "../../src/manual/panel/content/types";
import { manualImageUrl } from "../../src/manual/panel/images";
import { MANUAL_TOKEN_KEYS, splitManualText } from "../../src/manual/panel/tokens";
import { manualTitle } from "../../src/manual/title";

const LANGUAGES = ["pt-BR", "en", "es", "ja", "zh-CN", "ru"];
const OTHER_LANGUAGES = ["es", "ja", "zh-CN", "ru"];

// The blocks every language draws, in order, per section.
const STRUCTURE: Record<string, string[]> = {
  about: ["text", "text", "text", "image:overview"],
  before: ["list:4", "text"],
  projects: ["text", "text", "image:projects", "text"],
  simple: ["text", "text", "text", "image:progress", "text", "text"],
  what: ["list:5", "text"],
  result: ["text", "image:result", "text", "list:5", "text", "text"],
  advanced: ["text", "text", "text", "image:scope", "text", "image:events"],
  plan: ["text", "image:plan", "text", "text"],
  apply: ["text", "text", "image:apply"],
  problems: ["list:6"],
};

const shape = (block: ManualBlock) =>
  block.kind === "text" ? "text" : block.kind === "list" ? `list:${block.items.length}` : `image:${block.image}`;

function textsOf(code: string): string[] {
  const record = MANUAL_CONTENT[code];
  const out = [record.close, record.enlarge, record.legal, record.discordCopy, record.discordCopied];
  for (const section of record.sections) {
    out.push(section.title);
    for (const block of section.blocks) {
      if (block.kind === "text") out.push(block.text);
      else if (block.kind === "list") out.push(...block.items);
      else out.push(block.caption);
    }
  }
  return out;
}

describe("manual content", () => {
  it.each(LANGUAGES)("%s has the ten sections with the same blocks and pictures", (code) => {
    const record = MANUAL_CONTENT[code];
    expect(record.sections.map((section) => section.id)).toEqual([...MANUAL_SECTION_IDS]);
    for (const section of record.sections)
      expect([section.id, section.blocks.map(shape)]).toEqual([section.id, STRUCTURE[section.id]]);
    expect(record.title).toBe(manualTitle(code));
  });

  it.each(LANGUAGES)("%s has no empty text and names only known tokens", (code) => {
    for (const value of textsOf(code)) {
      expect(value.trim()).not.toBe("");
      for (const [, name] of value.matchAll(/\{\{(\w+)\}\}/g))
        expect(Object.keys(MANUAL_TOKEN_KEYS), `{{${name}}} in ${code}`).toContain(name);
    }
  });

  it.each(OTHER_LANGUAGES)("%s is written in its own words, not left in English", (code) => {
    const english = new Set(textsOf("en"));
    const same = textsOf(code).filter((value) => english.has(value));
    expect(same).toEqual([]);
  });

  // Tokens become labels in the same script, so they count as wide characters here.
  it.each(["ja", "zh-CN"])(
    "%s keeps no blank between wide characters and uses full-width punctuation after them",
    (code) => {
      const WIDE = "\\u3000-\\u30ff\\u3400-\\u9fff\\uff00-\\uffef";
      const texts = textsOf(code).map((value) => value.replace(/\{\{\w+\}\}/g, "字"));
      expect(texts.filter((value) => new RegExp(`[${WIDE}] +[${WIDE}]`, "u").test(value))).toEqual([]);
      expect(texts.filter((value) => new RegExp(`[${WIDE}][,.:;?!](?!\\w)`, "u").test(value))).toEqual([]);
    },
  );

  it("uses the same tokens in every language for each block", () => {
    const tokens = (code: string) =>
      MANUAL_CONTENT[code].sections.map((section) =>
        section.blocks.map((block) => {
          const texts = block.kind === "text" ? [block.text] : block.kind === "list" ? block.items : [];
          return texts.map((value) => [...value.matchAll(/\{\{(\w+)\}\}/g)].map((match) => match[1]).sort());
        }),
      );
    for (const code of LANGUAGES) expect(tokens(code), code).toEqual(tokens("en"));
  });

  it("shows the English manual and title for a language it does not know", () => {
    expect(manualRecord("xx")).toBe(MANUAL_CONTENT.en);
    expect(manualRecord("ja")).toBe(MANUAL_CONTENT.ja);
    expect(manualTitle("xx")).toBe("Manual");
  });

  it("maps every token to a text the page has", () => {
    expect(Object.keys(MANUAL_TOKEN_KEYS)).toHaveLength(32);
    for (const key of Object.values(MANUAL_TOKEN_KEYS)) expect(PT_BR_TRANSLATIONS[key], key).toBeTruthy();
  });
});

describe("manual tokens", () => {
  it.each([
    [
      "Press {{load}} now.",
      [
        ["text", "Press "],
        ["token", "load"],
        ["text", " now."],
      ],
    ],
    [
      "{{load}}{{cancel}}",
      [
        ["token", "load"],
        ["token", "cancel"],
      ],
    ],
    ["An {{unknown}} token stays.", [["text", "An {{unknown}} token stays."]]],
    ["{{constructor}} is no token", [["text", "{{constructor}} is no token"]]],
    ["{{ load }} and {load} stay", [["text", "{{ load }} and {load} stay"]]],
    ["{{errorNotAProject}}", [["token", "errorNotAProject"]]],
  ])("%s", (input, expected) => {
    const pieces = splitManualText(input).map((piece) =>
      piece.kind === "token" ? ["token", piece.name] : ["text", piece.text],
    );
    expect(pieces).toEqual(expected);
  });
});

describe("manual pictures", () => {
  const folder = join(__dirname, "../../src/assets/manual");

  it.each(LANGUAGES)("%s has all eight screens as WebP files the page imports", (code) => {
    for (const screen of MANUAL_SCREENS) {
      const file = join(folder, code, `${screen}.webp`);
      expect(existsSync(file), file).toBe(true);
      const bytes = readFileSync(file);
      expect([bytes.toString("latin1", 0, 4), bytes.toString("latin1", 8, 12)], file).toEqual(["RIFF", "WEBP"]);
      const url = manualImageUrl(code, screen);
      expect(url).not.toBe("");
      expect(url).not.toBe(manualImageUrl(code === "en" ? "pt-BR" : "en", screen));
    }
  });

  it("falls back to the English picture, then to nothing", () => {
    expect(manualImageUrl("xx", "plan")).toBe(manualImageUrl("en", "plan"));
    expect(manualImageUrl("en", "nowhere")).toBe("");
  });
});
