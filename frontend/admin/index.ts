// The administration area: rules, quarantine, folder tools and the settings
// screens. Loaded on first use; the mail screen preloads it when idle.
export { QuarantineScreen } from "./screens";
export { SettingsScreen } from "./settings/SettingsScreen";
export { WizardSignature } from "./settings/sections/signature/WizardSignature";
export { AdminDialogHost, openAdminDialog, type AdminDialog } from "./dialogs";
// Whether rules can be written for an account (its cached rules answer), for other areas' offers.
export { canWriteRules } from "./rules/ruleModel";
export { rulesQuery } from "./rules/rulesApi";

import { registerFileStoreRow } from "./fileStoreRow";
registerFileStoreRow();
