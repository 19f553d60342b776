// Compose fields: sender, recipients, suggestions, subject, inline images, send checks.
import type { Dictionary } from "../i18n";

const composeFields: Dictionary = {
};

export default composeFields;
