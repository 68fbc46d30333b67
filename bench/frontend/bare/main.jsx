import { StrictMode, useEffect } from "react";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";

// The smallest React page that marks its first frame the way the application does.
function App() {
  useEffect(() => {
    performance.mark("roduze:app-content-mounted");
    requestAnimationFrame(() => performance.mark("roduze:app-first-frame"));
  }, []);
  return <h1>Tolvaric Engine</h1>;
}

const app = createRoot(document.getElementById("root"));
flushSync(() =>
  app.render(
    <StrictMode>
      <App />
    </StrictMode>,
  ),
);
