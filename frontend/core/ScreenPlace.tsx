// The frame of a screen whose content a later part of the program fills.
import type { ReactNode } from "react";

export function ScreenPlace({ title, name, children }: { title: string; name: string; children?: ReactNode }) {
  return (
    <section className="screen-place" data-screen={name} aria-label={title}>
      <h2 className="screen-title">{title}</h2>
      {children}
    </section>
  );
}
