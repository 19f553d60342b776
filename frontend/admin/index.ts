// The administration area: rules, quarantine, folder tools and the settings
// screens. Loaded on first use; the mail screen preloads it when idle.
export { QuarantineScreen } from "./screens";
export { SettingsScreen } from "./settings/SettingsScreen";
export { WizardSignature } from "./settings/sections/signature/WizardSignature";

import { registerFileStoreRow } from "./fileStoreRow";
registerFileStoreRow();
