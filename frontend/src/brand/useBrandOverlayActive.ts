import { useEffect, useState } from "react";
import type { DesktopBridgeApi } from "../bridge";

/** Whether the corner sticker covers the window's corner; false until the host says otherwise. */
export function useBrandOverlayActive(bridge: DesktopBridgeApi): boolean {
  const [active, setActive] = useState(false);
  useEffect(() => bridge.ui.onBrandOverlayChange((value) => setActive(value === true)), [bridge]);
  return active;
}
