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

/** A letter A over a colour bar. */
export const ColourIcon = () => (
  <svg {...base}>
    <path d="M4.5 10.5 8 2.5l3.5 8M5.8 7.7h4.4" />
    <rect x="2.5" y="12.5" width="11" height="2" rx=".5" fill="currentColor" stroke="none" />
  </svg>
);

/** A small and a large T. */
export const SizeIcon = () => (
  <svg {...base}>
    <path d="M1.5 7h5M4 7v6.5M7.5 3h7M11 3v10.5" />
  </svg>
);

/** Lines of text aligned left with an indent arrow. */
export const AlignIcon = () => (
  <svg {...base}>
    <path d="M2.5 3.5h11M7 6.5h6.5M7 9.5h6.5M2.5 12.5h11M2.5 6l2 2-2 2" />
  </svg>
);

/** A bar beside lines: quoted text. */
export const QuoteIcon = () => (
  <svg {...base}>
    <path d="M3 3v10M6 4.5h7.5M6 8h7.5M6 11.5h5" />
  </svg>
);

/** Two chain links. */
export const LinkIcon = () => (
  <svg {...base}>
    <path d="M7 9a2.5 2.5 0 0 0 3.5 0l2.3-2.3a2.5 2.5 0 0 0-3.5-3.5L8.2 4.3M9 7a2.5 2.5 0 0 0-3.5 0L3.2 9.3a2.5 2.5 0 0 0 3.5 3.5l1.1-1.1" />
  </svg>
);

/** A smiling face. */
export const SmileIcon = () => (
  <svg {...base}>
    <circle cx="8" cy="8" r="5.8" />
    <path d="M5.5 9.5a3 3 0 0 0 5 0" />
    <circle cx="6" cy="6.5" r=".5" fill="currentColor" />
    <circle cx="10" cy="6.5" r=".5" fill="currentColor" />
  </svg>
);

/** A pen stroke over a line: a signature. */
export const SignatureIcon = () => (
  <svg {...base}>
    <path d="M2 13.5h12M2.5 10c1.5-4 3-6 4-5s-2 5-.5 5 2-2.5 3-2.5.5 2 2 2" />
  </svg>
);

/** A page with ready lines. */
export const TemplateIcon = () => (
  <svg {...base}>
    <path d="M4 2.5h5.5L12.5 5.5v8h-8.5zM9.5 2.5v3h3M6 8h4.5M6 10.5h4.5" />
  </svg>
);
