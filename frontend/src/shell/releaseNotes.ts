export function releaseNoteLanguageKey(tag: string): string {
  const lower = tag.toLowerCase();
  if (lower.startsWith("pt")) return "pt-br";
  if (lower.startsWith("zh")) return "zh-cn";
  return lower.slice(0, 2);
}

const LANGUAGE_HEADING = /^#{1,3}[ \t]*(pt-br|pt|en|es|ru|ja|zh-cn|zh)[ \t]*$/i;
const LIST_MARKER = /^(?:[-*•]|\d+[.)])[ \t]+/;

/** The note lines to show for a page language: its own section, else English, Portuguese, untitled, any. */
export function parseReleaseNotes(notes: string | null | undefined, language: string): string[] {
  const sections = new Map<string, string[]>();
  let current = "";
  const text = notes === null || notes === undefined ? "" : String(notes);
  for (const raw of text.split("\n")) {
    const line = raw.replace(/\r$/, "").trim();
    const heading = LANGUAGE_HEADING.exec(line);
    if (heading) {
      current = releaseNoteLanguageKey(heading[1]);
      if (!sections.has(current)) sections.set(current, []);
      continue;
    }
    if (line === "" || line.startsWith("#")) continue;
    if (!sections.has(current)) sections.set(current, []);
    sections.get(current)!.push(line.replace(LIST_MARKER, ""));
  }
  for (const key of [releaseNoteLanguageKey(language), "en", "pt-br", ""]) {
    const lines = sections.get(key);
    if (lines && lines.length > 0) return lines;
  }
  for (const lines of sections.values()) if (lines.length > 0) return lines;
  return [];
}
