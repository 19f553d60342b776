// Toolbar glyphs drawn here rather than taken from fonts: the picture, paper
// clip and window symbols are missing from many desktop font sets.

const base = { width: 16, height: 16, viewBox: "0 0 16 16", fill: "none", stroke: "currentColor", strokeWidth: 1.5, strokeLinecap: "round", strokeLinejoin: "round", "aria-hidden": true } as const;

/** A window with an arrow leaving it. */
export const PopOutIcon = () => (
  <svg {...base}>
    <path d="M9 2.5h4.5V7M13.5 2.5 8 8M6.5 3.5h-3a1 1 0 0 0-1 1v8a1 1 0 0 0 1 1h8a1 1 0 0 0 1-1v-3" />
  </svg>
);

/** A framed picture: a sun and a hill. */
export const ImageIcon = () => (
  <svg {...base}>
    <rect x="2" y="3" width="12" height="10" rx="1.2" />
    <circle cx="6" cy="6.5" r="1.2" />
    <path d="m2.5 12 3.5-3.5 2.5 2.5 2-2 3 3" />
  </svg>
);

/** A paper clip. */
export const AttachIcon = () => (
  <svg {...base}>
    <path d="M13 7.5 8 12.5a3 3 0 0 1-4.2-4.2l5.3-5.3a2 2 0 0 1 2.8 2.8L6.6 11a1 1 0 0 1-1.4-1.4L10 4.8" />
  </svg>
);

/** A T with a stroke through it. */
export const ClearFormatIcon = () => (
  <svg {...base}>
    <path d="M4 3.5h7M7.5 3.5v9M3 13l10-10" />
  </svg>
);
