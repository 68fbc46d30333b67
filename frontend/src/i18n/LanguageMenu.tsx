import { ChevronDown } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { useLanguage } from "./context";
import { flagOf, SUPPORTED_LANGUAGES } from "./languages";

export function LanguageMenu() {
  const { language, setLanguage, t } = useLanguage();
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return;
    const onPointer = (event: MouseEvent) => {
      if (root.current && !root.current.contains(event.target as Node)) setOpen(false);
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") setOpen(false);
    };
    document.addEventListener("mousedown", onPointer);
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("mousedown", onPointer);
      document.removeEventListener("keydown", onKey);
    };
  }, [open]);

  const label = t("language.loginLabel");
  return (
    <div ref={root} className="qv-language qv-window-no-drag" data-testid="language-menu">
      <button
        type="button"
        className={`qv-language__trigger${open ? " is-open" : ""}`}
        title={label}
        aria-label={label}
        aria-expanded={open}
        onClick={() => setOpen((value) => !value)}
      >
        <img className="qv-language__flag" src={flagOf(language)} alt="" />
        <ChevronDown className="qv-language__chevron" aria-hidden="true" />
      </button>
      {open && (
        <div className="qv-language__panel qv-menu qv-fade" role="menu">
          {SUPPORTED_LANGUAGES.map((record) => (
            <button
              key={record.code}
              type="button"
              role="menuitemradio"
              aria-checked={record.code === language}
              data-language={record.code}
              className={`qv-menu__item qv-language__item${record.code === language ? " is-active" : " qv-plate"}`}
              onClick={() => {
                setLanguage(record.code);
                setOpen(false);
              }}
            >
              <img className="qv-language__flag" src={flagOf(record.code)} alt="" />
              <span className="qv-language__name">{record.nativeLabel}</span>
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
