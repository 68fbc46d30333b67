import type { SVGProps } from "react";

// The program's own small pictures: one path in a 24 by 24 box, hidden from assistive technology.
export interface QvIconProps extends Omit<SVGProps<SVGSVGElement>, "ref"> {
  size?: number | string;
  color?: string;
  strokeWidth?: number | string;
  absoluteStrokeWidth?: boolean;
}

export type QvIcon = ((props: QvIconProps) => React.JSX.Element) & { displayName: string };

function classes(className: string | undefined): string {
  return className ? `qv-icon ${className}` : "qv-icon";
}

export function createFilledIcon(name: string, path: string): QvIcon {
  // Stroke settings mean nothing to a filled picture; they are taken out so they never reach the element.
  const Icon = ({
    size = 24,
    color = "currentColor",
    strokeWidth: _width,
    absoluteStrokeWidth: _absolute,
    className,
    ...rest
  }: QvIconProps) => (
    <svg
      xmlns="http://www.w3.org/2000/svg"
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill={color}
      stroke="none"
      className={classes(className)}
      aria-hidden="true"
      {...rest}
    >
      <path d={path} />
    </svg>
  );
  Icon.displayName = name;
  return Icon;
}

export function createStrokedIcon(name: string, path: string): QvIcon {
  const Icon = ({
    size = 24,
    color = "currentColor",
    strokeWidth = 2,
    absoluteStrokeWidth = false,
    className,
    ...rest
  }: QvIconProps) => {
    // Keeps the line as many pixels wide at any drawn size.
    const width = absoluteStrokeWidth ? (Number(strokeWidth) * 24) / Number(size) : strokeWidth;
    return (
      <svg
        xmlns="http://www.w3.org/2000/svg"
        width={size}
        height={size}
        viewBox="0 0 24 24"
        fill="none"
        stroke={color}
        strokeWidth={width}
        strokeLinecap="square"
        strokeLinejoin="miter"
        className={classes(className)}
        aria-hidden="true"
        {...rest}
      >
        <path d={path} />
      </svg>
    );
  };
  Icon.displayName = name;
  return Icon;
}

export const QvMigrate = createFilledIcon(
  "QvMigrate",
  "M2.8 8.5L4 8.5L4.8 9.3L4.8 14.7L4 15.5L2.8 15.5L2 14.7L2 9.3ZM7 5L8.2 5L9 5.8L9 18.2L8.2 19L7 19L6.2 18.2L6.2 5.8ZM11.2 8.5L12.4 8.5L13.2 9.3L13.2 14.7L12.4 15.5L11.2 15.5L10.4 14.7L10.4 9.3ZM14.4 10.4L17.2 10.4L17.2 6.6L22.4 12L17.2 17.4L17.2 13.6L14.4 13.6Z",
);
export const QvSound = createFilledIcon(
  "QvSound",
  "M2 8.2L6.4 8.2L11.8 3.2L11.8 20.8L6.4 15.8L2 15.8ZM13.4 8L15.4 8L17.4 10L17.4 14L15.4 16L13.4 16L15.4 14L15.4 10ZM17.2 4.6L19.4 4.6L21.8 7L21.8 17L19.4 19.4L17.2 19.4L19.6 17L19.6 7Z",
);
export const QvFolder = createStrokedIcon("QvFolder", "M3 5.5h6L11 8h10v11H3zM3 11h18");
