import { useEffect, useRef, useState, type CSSProperties } from "react";
import { useLanguage } from "../i18n";
import { INTRO_CREDIT_LINE } from "../settings";
import {
  INTRO_ART_SCALE,
  INTRO_AUTO_DISMISS_MS,
  INTRO_DONE_MS,
  INTRO_FADE_DELAY_MS,
  INTRO_RELEASE_STICKER_MS,
  markIntroSeen,
  splitThanks,
  STICKER_ART,
} from "./intro";
import "./intro.css";

export interface IntroSplashProps {
  appName: string;
  onReleaseSticker: () => void;
  onDone: () => void;
}

const DISMISS_KEYS = new Set(["Escape", "Enter", " "]);

function prefersReducedMotion(): boolean {
  try {
    return window.matchMedia?.("(prefers-reduced-motion: reduce)").matches ?? false;
  } catch {
    return false;
  }
}

export function IntroSplash({ appName, onReleaseSticker, onDone }: IntroSplashProps) {
  const { t } = useLanguage();
  const [leaving, setLeaving] = useState(false);
  // The first frame draws only the splash's ground, which already hides the page; the art, its
  // filters and its motion come a frame later (the sticker is transparent for its first 120 ms
  // anyway), so a first start shows its window no later than any other start.
  const [staged, setStaged] = useState(false);
  const dismissed = useRef(false);
  const timers = useRef<number[]>([]);
  // Re-drawing with new callbacks must not restart anything; the timers call the latest ones.
  const callbacks = useRef({ onReleaseSticker, onDone });
  callbacks.current = { onReleaseSticker, onDone };
  const dismissRef = useRef<() => void>(() => undefined);

  dismissRef.current = () => {
    if (dismissed.current) return;
    dismissed.current = true;
    setLeaving(true);
    markIntroSeen();
    const releaseDelay = prefersReducedMotion() ? 0 : INTRO_RELEASE_STICKER_MS;
    if (releaseDelay === 0) callbacks.current.onReleaseSticker();
    else timers.current.push(window.setTimeout(() => callbacks.current.onReleaseSticker(), releaseDelay));
    timers.current.push(window.setTimeout(() => callbacks.current.onDone(), INTRO_DONE_MS));
  };

  useEffect(() => {
    const frame = window.requestAnimationFrame(() => setStaged(true));
    return () => window.cancelAnimationFrame(frame);
  }, []);

  useEffect(() => {
    const pending = timers.current;
    pending.push(window.setTimeout(() => dismissRef.current(), INTRO_AUTO_DISMISS_MS));
    const onKey = (event: KeyboardEvent) => {
      if (DISMISS_KEYS.has(event.key)) dismissRef.current();
    };
    window.addEventListener("keydown", onKey);
    return () => {
      window.removeEventListener("keydown", onKey);
      for (const timer of pending.splice(0)) window.clearTimeout(timer);
    };
  }, []);

  const scale = INTRO_ART_SCALE;
  const thanks = splitThanks(t("intro.thanks"), appName);
  const style = { "--qv-intro-fade-delay": `${INTRO_FADE_DELAY_MS}ms` } as CSSProperties;
  const flight = { width: `${STICKER_ART.width * scale}px`, height: `${STICKER_ART.height * scale}px` };
  const gear = {
    left: `${STICKER_ART.gear.left * scale}px`,
    top: `${STICKER_ART.gear.top * scale}px`,
    width: `${STICKER_ART.gear.size * scale}px`,
    height: `${STICKER_ART.gear.size * scale}px`,
  };

  const label = `${thanks.before}${thanks.app ?? ""}${thanks.after}. ${INTRO_CREDIT_LINE}`;

  return (
    <div
      className={`qv-intro${leaving ? " is-leaving" : ""}`}
      style={style}
      role="img"
      aria-label={label}
      onPointerDown={() => dismissRef.current()}
      data-testid="intro"
    >
      {staged && (
        <div className="qv-intro__stage">
          <div className="qv-intro__flight" style={flight}>
            <div className="qv-intro__sticker">
              <img className="qv-intro__art" src={STICKER_ART.url} alt="" draggable={false} decoding="async" />
              <span className="qv-intro__gear" style={gear} aria-hidden="true">
                <img src={STICKER_ART.gear.url} alt="" draggable={false} decoding="async" />
              </span>
              <img
                className="qv-intro__glitch qv-intro__glitch--a"
                src={STICKER_ART.url}
                alt=""
                aria-hidden="true"
                draggable={false}
                decoding="async"
              />
              <img
                className="qv-intro__glitch qv-intro__glitch--b"
                src={STICKER_ART.url}
                alt=""
                aria-hidden="true"
                draggable={false}
                decoding="async"
              />
            </div>
          </div>
          <p className="qv-intro__thanks">
            {thanks.before}
            {thanks.app !== null && <span className="qv-intro__app">{thanks.app}</span>}
            {thanks.after}
          </p>
          <p className="qv-intro__by" data-qv-no-translate="true">
            {INTRO_CREDIT_LINE}
          </p>
        </div>
      )}
    </div>
  );
}
