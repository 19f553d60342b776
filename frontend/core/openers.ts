// Openers that later screens provide: the compose editor and the EML viewer.
// Requests that arrive before a screen has registered its opener (a `mailto:`
// link at start-up, say) wait for it instead of being lost.

export interface ComposeInit {
  /** The account to write from (the active account when absent). */
  account?: string;
  to?: string[];
  cc?: string[];
  bcc?: string[];
  subject?: string;
  /** Plain-text body. */
  text?: string;
  [field: string]: unknown;
}

export interface EmlFile {
  name: string;
  base64: string;
}

function opener<T>() {
  let fn: ((v: T) => void) | null = null;
  const waiting: T[] = [];
  return {
    /** Registers the opener; returns its unregistration. Waiting requests are handed over at once. */
    register(f: (v: T) => void): () => void {
      fn = f;
      for (const v of waiting.splice(0)) f(v);
      return () => {
        if (fn === f) fn = null;
      };
    },
    open(v: T): void {
      if (fn) fn(v);
      else waiting.push(v);
    },
  };
}

export const composeOpener = opener<ComposeInit>();
export const emlOpener = opener<EmlFile>();
