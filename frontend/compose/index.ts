// The compose area: the editor, scheduled mail and the send queue. Loaded
// lazily; the mail screen preloads it when the page is idle.
export { ScheduledScreen } from "./ScheduledScreen";
export { ComposeHost } from "./ComposeHost";
export { ComposeWindowScreen } from "./ComposeWindowScreen";
export { MessageWindowPanels } from "./MessageWindowPanels";
export { queueSend } from "./sendQueue";
export { forwardSubject, replySubject } from "./model";
// Signatures and templates, for the settings screens and the first-run wizard.
export * as signatureKit from "./signatureKit";
export * as signatureImport from "./signatureImport";
