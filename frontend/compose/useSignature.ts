// The signature of a compose panel: on or off (by default on for new mail,
// and on replies and forwards when the preference says so), the sending
// identity's signature in both forms, and the order against the quote.

import { useState } from "react";
import type { IdentityList, Identity } from "../core/identities";
import type { Mode } from "./model";
import { identitySignature } from "./signatures";

export interface PanelSignature {
  /** Null while the identity has no signature. */
  available: { html: string; text: string } | null;
  /** Whether the signature goes into the message. */
  included: boolean;
  toggle: () => void;
  /** For the body assembly: the signature when it goes in. */
  assembly: { signature: { html: string; text: string } | null; sigAboveQuote: boolean };
  /** The flag a reopened panel starts from. */
  flag: boolean;
}

/** Whether a panel starts with its signature on, once the identity preferences are here. */
export function signatureByDefault(mode: Mode, loaded: boolean, sigOnReply: boolean): boolean {
  return loaded && mode !== "draft" && (mode === "new" || sigOnReply);
}

export function useSignature(mode: Mode, restored: boolean | undefined, ids: IdentityList & { loaded: boolean }, identity: Identity | null): PanelSignature {
  const [chosen, setChosen] = useState<boolean | null>(restored ?? null);
  const included = chosen ?? signatureByDefault(mode, ids.loaded, ids.prefs.sigOnReply);
  const available = identitySignature(identity, { iconBase: ids.iconBase, separator: ids.prefs.sigSeparator });
  return {
    available,
    included,
    toggle: () => setChosen(!included),
    assembly: { signature: included ? available : null, sigAboveQuote: ids.prefs.sigAboveQuote },
    flag: included,
  };
}
