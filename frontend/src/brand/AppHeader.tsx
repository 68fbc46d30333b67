import { BookOpen } from "lucide-react";
import { DesktopBridge, type DesktopBridgeApi } from "../bridge";
import { useLanguage, type LanguageCode } from "../i18n";
import { KwelbLogo } from "./KwelbLogo";
import { useBrandOverlayActive } from "./useBrandOverlayActive";

// The manual's own title in each language; the button reads what the panel's heading reads.
const MANUAL_TITLES: Partial<Record<LanguageCode, string>> = {
  "pt-BR": "Manual",
  en: "Manual",
  es: "Manual",
  ja: "マニュアル",
  "zh-CN": "使用手册",
  ru: "Руководство",
};

export function manualTitle(language: LanguageCode): string {
  return MANUAL_TITLES[language] ?? MANUAL_TITLES.en ?? "Manual";
}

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
