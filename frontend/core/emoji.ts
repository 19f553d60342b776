// Emoji in colour. The page's own text puts the emoji family (emoji.css) first
// in its font stacks; mail names font stacks of its own, so its emoji are
// wrapped in an element that the same style sheet draws with that family.

import emojiCss from "./emoji.css?raw";

/** The style sheet that defines the family and draws wrapped emoji; documents of their own (the body frame) embed it. */
export const EMOJI_CSS = emojiCss;

/** A font stack with the emoji family in front: emoji from the colour font, all else from `stack`. */
export const withEmoji = (stack: string): string => `"Orvane Emoji", ${stack}`;

// Built at run time: the build's language target does not know the `v` flag.
// Only matchAll uses the global one, which leaves its lastIndex alone.
const HAS_EMOJI = new RegExp("\\p{RGI_Emoji}", "v");
const EMOJI_RUNS = new RegExp("\\p{RGI_Emoji}+", "gv");
// Text here is raw text or belongs to a foreign language: an element put into it would not be one.
const KEEP_OUT = "style, script, textarea, title, xmp, noembed, noframes, plaintext, select, svg, math";

/**
 * The markup with every run of emoji in its text wrapped in <orvane-emoji>.
 * Markup without emoji comes back as it is, untouched.
 */
export function colourEmoji(html: string): string {
  if (!HAS_EMOJI.test(html)) return html;
  const doc = new DOMParser().parseFromString(`<!doctype html><html><body>${html}`, "text/html");
  const walk = doc.createTreeWalker(doc.body, NodeFilter.SHOW_TEXT);
  const texts: Text[] = [];
  for (let n = walk.nextNode(); n; n = walk.nextNode()) if (!n.parentElement?.closest(KEEP_OUT)) texts.push(n as Text);
  for (const text of texts) {
    const parts: Node[] = [];
    let at = 0;
    for (const m of text.data.matchAll(EMOJI_RUNS)) {
      if (m.index > at) parts.push(doc.createTextNode(text.data.slice(at, m.index)));
      const el = doc.createElement("orvane-emoji");
      el.textContent = m[0];
      parts.push(el);
      at = m.index + m[0].length;
    }
    if (!parts.length) continue;
    if (at < text.data.length) parts.push(doc.createTextNode(text.data.slice(at)));
    text.replaceWith(...parts);
  }
  return doc.body.innerHTML;
}
