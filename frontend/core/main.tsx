import { createRoot } from "react-dom/client";
import { loadMail } from "./areas";
import { App } from "./boot";
import { startBootRequests } from "./bootRequests";
import { installPageGuards } from "./guards";
import { setLanguage } from "./i18n";
import { windowRole } from "./role";
import { getSettings, subscribeSettings } from "./settings";
import "./styles.css";

installPageGuards();

// The main window's first requests and its mail screen's module load beside the page's first render.
if (windowRole().kind === "main") startBootRequests(() => void loadMail().catch(() => {}));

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
