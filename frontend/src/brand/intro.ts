import stickerUrl from "./sticker.webp";

export const INTRO_SEEN_STORAGE_KEY = "roduze-first-run-intro-seen";
export const INTRO_ART_SCALE = 1.3;
export const INTRO_AUTO_DISMISS_MS = 3000;
export const INTRO_FADE_DELAY_MS = 300;
export const INTRO_RELEASE_STICKER_MS = 320;
export const INTRO_DONE_MS = 660;

/** The sticker art in CSS pixels at scale 1, with the place of the gear's box inside it. */
export const STICKER_ART = {
  url: stickerUrl,
  width: 422.8,
  height: 94,
  gear: { url: "/brand/tolvaric-gear.svg", left: 6.4, top: 6.3, size: 67.1 },
} as const;

export function shouldShowIntro(storage: Pick<Storage, "getItem"> | undefined = globalThis.localStorage): boolean {
  try {
    const value = storage?.getItem(INTRO_SEEN_STORAGE_KEY);
    return value === null || value === undefined || value === "";
  } catch {
    // Storage that cannot be read never shows the splash, so the sticker is never held for it.
    return false;
  }
}

export function markIntroSeen(
  storage: Pick<Storage, "setItem"> | undefined = globalThis.localStorage,
  now: Date = new Date(),
): void {
  try {
    storage?.setItem(INTRO_SEEN_STORAGE_KEY, now.toISOString());
  } catch {
    // Not remembered: the splash greets again at the next start, which is harmless.
  }
}

/** The thanks line split around the first "{{app}}", the one that is highlighted. */
export function splitThanks(template: string, appName: string): { before: string; app: string | null; after: string } {
  const marker = "{{app}}";
  const at = template.indexOf(marker);
  if (at < 0) return { before: template, app: null, after: "" };
  return {
    before: template.slice(0, at),
    app: appName,
    after: template
      .slice(at + marker.length)
      .split(marker)
      .join(appName),
  };
}
