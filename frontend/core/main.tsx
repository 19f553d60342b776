import { createRoot } from "react-dom/client";
import { App } from "./boot";
import { installPageGuards } from "./guards";
import { setLanguage } from "./i18n";
import { getSettings, subscribeSettings } from "./settings";
import "./styles.css";

installPageGuards();

// The stored language applies before the first render; English waits for its dictionary.
let language = getSettings().language;
subscribeSettings(() => {
  const next = getSettings().language;
  if (next !== language) {
    language = next;
    void setLanguage(next);
  }
});

void setLanguage(language).finally(() => {
  createRoot(document.getElementById("root")!).render(<App />);
});
