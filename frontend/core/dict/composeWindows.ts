// Send queue, compose windows, relayed sends, keeping panels across a reload, leaving the application.
import type { Dictionary } from "../i18n";

const composeWindows: Dictionary = {
};

export default composeWindows;
