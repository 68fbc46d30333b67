export const MANUAL_SCREENS = [
  "apply",
  "events",
  "overview",
  "plan",
  "progress",
  "projects",
  "result",
  "scope",
] as const;
export type ManualScreen = (typeof MANUAL_SCREENS)[number];

export const MANUAL_SECTION_IDS = [
  "about",
  "before",
  "projects",
  "simple",
  "what",
  "result",
  "advanced",
  "plan",
  "apply",
  "problems",
] as const;
export type ManualSectionId = (typeof MANUAL_SECTION_IDS)[number];

export type ManualBlock =
  | { kind: "text"; text: string }
  | { kind: "list"; items: string[] }
  | { kind: "image"; image: ManualScreen; caption: string };

export interface ManualSection {
  id: ManualSectionId;
  title: string;
  blocks: ManualBlock[];
}

export interface ManualRecord {
  title: string;
  close: string;
  enlarge: string;
  legal: string;
  discordCopy: string;
  discordCopied: string;
  sections: ManualSection[];
}

export const text = (value: string): ManualBlock => ({ kind: "text", text: value });
export const list = (...items: string[]): ManualBlock => ({ kind: "list", items });
export const image = (screen: ManualScreen, caption: string): ManualBlock => ({
  kind: "image",
  image: screen,
  caption,
});
