// The quick reply box under a message.
import type { Dictionary } from "../i18n";

const quickReply: Dictionary = {
};

export default quickReply;
