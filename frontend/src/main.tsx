// First, so that the start language's module is already on its way while everything else evaluates.
import "./i18n/prefetch";
import { StrictMode } from "react";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { LanguageProvider, preloadLanguage, startLanguage } from "./i18n";
import { AppShell } from "./shell/AppShell";
import { TranslatedErrorBoundary } from "./shell/RenderErrorBoundary";
import "./theme/theme.css";

// The locale chunks build their dictionaries from these shared tables of the main module.
export * from "./i18n/shared";

const root = document.getElementById("root");
if (root) {
  // Mounted synchronously: the shell's effects (the boot marks among them) then run before the
  // browser paints, so the first-frame mark belongs to the frame that first draws the shell. Left to
  // the scheduler, the effects of a render this size wait for a paint and the mark for the frame after.
  const mount = () => {
    const app = createRoot(root);
    flushSync(() =>
      app.render(
        <StrictMode>
          <LanguageProvider>
            <TranslatedErrorBoundary>
              <AppShell />
            </TranslatedErrorBoundary>
          </LanguageProvider>
        </StrictMode>,
      ),
    );
  };
  // The first view waits for the start language's module (already asked for by the first import), so
  // it is drawn once, in that language.
  void preloadLanguage(startLanguage()).then(mount);
}
