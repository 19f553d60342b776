// The mail area: the mail screen of the main window and the message window.
// Loaded lazily by the boot code when the page is idle.
export { MailScreen } from "./MailScreen";
export { MessageWindowScreen } from "./MessageWindowScreen";
export { Avatar } from "./avatar";
// The folder model and queries the administration area builds on.
export { displayName, findFolder, folderLabel, turkishFold, isSnooze, separatorOf, type Folder } from "./folders";
export { accPath, foldersQuery, messageQuery } from "./queries";
export { BodyFrame } from "./BodyFrame";
