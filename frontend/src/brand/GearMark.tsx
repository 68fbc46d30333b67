import { useId } from "react";
import { GEAR_BODY, GEAR_DRIPS } from "./gearShape";

/** The inline copy of /brand/tolvaric-gear.svg, so the lockup draws without a request. */
export function GearMark() {
  // Each copy needs its own ids: two lockups may share a page while one leaves and one enters.
  const id = useId().replace(/[^a-zA-Z0-9_-]/g, "");
  return (
    <svg
      xmlns="http://www.w3.org/2000/svg"
      viewBox="136 136 752 752"
      width="100%"
      height="100%"
      aria-hidden="true"
      focusable="false"
    >
      <defs>
        <clipPath id={`${id}-shape`}>
          <path d={GEAR_BODY} clipRule="evenodd" />
          <path d={GEAR_DRIPS} />
        </clipPath>
        <clipPath id={`${id}-below`}>
          <path d="M0 830L1024 330V1024H0Z" />
        </clipPath>
        <linearGradient id={`${id}-sheen`} gradientUnits="userSpaceOnUse" x1="220" y1="760" x2="900" y2="420">
          <stop offset="0" stopColor="#fff" stopOpacity="0" />
          <stop offset="0.55" stopColor="#fff" stopOpacity="0.06" />
          <stop offset="1" stopColor="#fff" stopOpacity="0.16" />
        </linearGradient>
        <linearGradient id={`${id}-fade`} gradientUnits="userSpaceOnUse" x1="0" y1="430" x2="0" y2="900">
          <stop offset="0" stopColor="#fff" />
          <stop offset="1" stopColor="#fff" stopOpacity="0.35" />
        </linearGradient>
        <mask id={`${id}-mask`} maskUnits="userSpaceOnUse" x="0" y="0" width="1024" height="1024">
          <rect width="1024" height="1024" fill={`url(#${id}-fade)`} />
        </mask>
      </defs>
      <path fill="#fd7e00" fillRule="evenodd" d={GEAR_BODY} />
      <path fill="#fd7e00" d={GEAR_DRIPS} />
      <g clipPath={`url(#${id}-shape)`}>
        <rect
          clipPath={`url(#${id}-below)`}
          mask={`url(#${id}-mask)`}
          fill={`url(#${id}-sheen)`}
          x="136"
          y="136"
          width="752"
          height="780"
        />
      </g>
    </svg>
  );
}
