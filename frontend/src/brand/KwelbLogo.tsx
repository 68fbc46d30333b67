import type { CSSProperties } from "react";
import { GearMark } from "./GearMark";
import "./brand.css";

/** The lockup's size unit S in CSS pixels; every length of the lockup is a multiple of it. */
export const LOGO_SIZES = { sm: 20, md: 46, lg: 58, xl: 84 } as const;
export type LogoSize = keyof typeof LOGO_SIZES;

export interface KwelbLogoProps {
  word: string;
  tag?: string;
  size?: LogoSize;
  intro?: boolean;
  paint?: boolean;
  className?: string;
}

export function KwelbLogo({ word, tag, size = "md", intro = false, paint = false, className }: KwelbLogoProps) {
  const classes = ["qv-logo", intro && "qv-logo--intro", paint && "qv-logo--paint", className]
    .filter(Boolean)
    .join(" ");
  const style = { "--qv-logo-size": `${LOGO_SIZES[size] ?? LOGO_SIZES.md}px` } as CSSProperties;
  return (
    <span className={classes} style={style}>
      <span className="qv-logo__tank qv-logo__gear" aria-hidden="true">
        <span className="qv-logo__gear-picture">
          <GearMark />
        </span>
      </span>
      <span className="qv-logo__word" data-text={word} data-qv-no-translate="true">
        {word}
        <span className="qv-logo__glitch" aria-hidden="true" data-qv-no-translate="true">
          {word}
        </span>
        {tag ? <span className="qv-logo__tag">{tag}</span> : null}
      </span>
    </span>
  );
}
