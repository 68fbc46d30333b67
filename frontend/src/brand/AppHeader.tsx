import { BookOpen } from "lucide-react";
import { DesktopBridge, type DesktopBridgeApi } from "../bridge";
import { useLanguage } from "../i18n";
import { manualTitle } from "../manual/title";
import { KwelbLogo } from "./KwelbLogo";
import { useBrandOverlayActive } from "./useBrandOverlayActive";

export interface AppHeaderProps {
  manualOpen: boolean;
  onToggleManual: () => void;
  bridge?: DesktopBridgeApi;
}

export function AppHeader({ manualOpen, onToggleManual, bridge = DesktopBridge }: AppHeaderProps) {
  const { language } = useLanguage();
  const overlayActive = useBrandOverlayActive(bridge);
  return (
    <header className="qv-header">
      {overlayActive ? (
        <div className="qv-header-brand-slot" data-testid="brand-slot" />
      ) : (
        <div className="qv-header-brand">
          <KwelbLogo word="TOLVARIC" tag="ENGINE" size="md" intro />
        </div>
      )}
      <button
        type="button"
        className={`qv-btn qv-btn--tool${manualOpen ? " is-active" : ""}`}
        aria-pressed={manualOpen}
        onClick={onToggleManual}
      >
        <BookOpen aria-hidden="true" />
        {manualTitle(language)}
      </button>
    </header>
  );
}
