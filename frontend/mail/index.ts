// The mail area: the mail screen of the main window and the message window.
// Loaded lazily by the boot code when the page is idle.
export { MailScreen } from "./MailScreen";
export { MessageWindowScreen } from "./MessageWindowScreen";
export { Avatar } from "./avatar";
// The folder model and queries the administration area builds on.
export { compareFolders, displayName, findFolder, folderLabel, storageMeter, turkishFold, isSnooze, separatorOf, type Folder } from "./folders";
export { accPath, foldersQuery, messageQuery } from "./queries";
export { BodyFrame } from "./BodyFrame";
// The attachment row's seam, and the reading pane's context it passes.
export { attachmentRowExtras } from "./Attachments";
export type { PaneContext } from "./extensions";
// The key caps of a shortcut, as the "?" sheet draws them.
export { KeyCaps } from "./ShortcutSheet";
// The weather's city field, which the side-bar settings use as well.
export { CityPicker } from "./sidebar/CityPicker";
