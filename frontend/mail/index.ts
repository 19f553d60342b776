// The mail area: the mail screen of the main window and the message window.
// Loaded lazily by the boot code when the page is idle.
export { MailScreen } from "./MailScreen";
export { MessageWindowScreen } from "./MessageWindowScreen";
// Folder names and order, for the settings screens that list folders.
export { compareFolders, displayName, storageMeter, turkishFold, type Folder } from "./folders";
// The attachment row's seam, and the reading pane's context it passes.
export { attachmentRowExtras } from "./Attachments";
export type { PaneContext } from "./extensions";
// The key caps of a shortcut, as the "?" sheet draws them.
export { KeyCaps } from "./ShortcutSheet";
