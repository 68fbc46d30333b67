// The page's first module: it asks for the start language's module before React and the page's own
// modules evaluate, so that the fetch overlaps their evaluation instead of following it. It imports
// nothing that needs the main module, which has not run yet.
import { startLanguage } from "./languages";
import { prefetchLanguage } from "./loaders";

prefetchLanguage(startLanguage());
