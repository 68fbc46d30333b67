import { useCallback, useEffect, useRef, useState } from "react";
import { CONTACT_HANDLE } from "../../settings";

export const COPIED_FEEDBACK_MS = 1800;

export function useCopyContactHandle(handle: string = CONTACT_HANDLE): { copied: boolean; copy: () => Promise<void> } {
  const [copied, setCopied] = useState(false);
  const hide = useRef<number | undefined>(undefined);
  const live = useRef(true);

  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
      window.clearTimeout(hide.current);
    };
  }, []);

  const copy = useCallback(async () => {
    try {
      // A page without the clipboard interface fails here like a refused write.
      await navigator.clipboard.writeText(handle);
    } catch {
      return;
    }
    if (!live.current) return;
    setCopied(true);
    window.clearTimeout(hide.current);
    hide.current = window.setTimeout(() => setCopied(false), COPIED_FEEDBACK_MS);
  }, [handle]);

  return { copied, copy };
}
