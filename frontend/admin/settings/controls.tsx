// The settings screens' shared controls: cards of rows, a switch, a choice
// (segmented control) and a drop-down list. Every section builds from these.

import { useId, type ReactNode } from "react";
import { errorText } from "../../core/api";
import { t } from "../../core/i18n";
import { toast } from "../../core/ui";

export function Card({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="settings-card" aria-label={title}>
      <h3 className="settings-card-title">{title}</h3>
      {children}
    </section>
  );
}

/** One row: the label and an optional hint on the left, the control on the right. */
export function Row({ label, hint, children, htmlFor }: { label: string; hint?: ReactNode; children: ReactNode; htmlFor?: string }) {
  return (
    <div className="settings-row">
      <div className="settings-row-text">
        {htmlFor ? <label htmlFor={htmlFor}>{label}</label> : <span className="settings-row-label">{label}</span>}
        {hint ? <div className="settings-row-hint">{hint}</div> : null}
      </div>
      <div className="settings-row-control">{children}</div>
    </div>
  );
}

export function Switch({ checked, onChange, label, disabled }: { checked: boolean; onChange: (v: boolean) => void; label: string; disabled?: boolean }) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={checked}
      aria-label={label}
      disabled={disabled}
      className={`settings-switch${checked ? " on" : ""}`}
      onClick={() => onChange(!checked)}
    >
      <span className="settings-switch-knob" />
    </button>
  );
}

export interface ChoiceOption<T extends string | number> {
  value: T;
  label: string;
}

/** A segmented control: one button per option, the chosen one pressed. */
export function Choice<T extends string | number>({ value, options, onChange, label }: { value: T; options: ChoiceOption<T>[]; onChange: (v: T) => void; label: string }) {
  return (
    <div className="settings-choice" role="radiogroup" aria-label={label}>
      {options.map((o) => (
        <button
          key={String(o.value)}
          type="button"
          role="radio"
          aria-checked={o.value === value}
          className={o.value === value ? "on" : ""}
          onClick={() => o.value !== value && onChange(o.value)}
        >
          {o.label}
        </button>
      ))}
    </div>
  );
}

/** A native drop-down list whose options carry values of one type. */
export function Select<T extends string | number>({ value, options, onChange, label, id }: { value: T; options: ChoiceOption<T>[]; onChange: (v: T) => void; label: string; id?: string }) {
  const own = useId();
  return (
    <select
      id={id ?? own}
      aria-label={label}
      value={String(value)}
      onChange={(e) => {
        const hit = options.find((o) => String(o.value) === e.target.value);
        if (hit) onChange(hit.value);
      }}
    >
      {options.map((o) => (
        <option key={String(o.value)} value={String(o.value)}>
          {o.label}
        </option>
      ))}
    </select>
  );
}

/** The lead paragraph under a section's title. */
export function Lead({ children }: { children: ReactNode }) {
  return <p className="settings-lead">{children}</p>;
}

/**
 * Runs a service change and reports it in the message bar: the success text
 * when given, else nothing; a failure shows the service's error text and
 * resolves false, leaving the form as it was.
 */
export async function act(run: () => Promise<unknown>, okText?: string): Promise<boolean> {
  try {
    await run();
    if (okText) toast.ok(okText);
    return true;
  } catch (e) {
    toast.error(errorText(e));
    return false;
  }
}

/** A text field with "Ekle" (also Enter), for adding an entry to a list; `children` are further buttons. */
export function AddField({
  label,
  placeholder,
  value,
  onChange,
  onAdd,
  disabled,
  children,
}: {
  label: string;
  placeholder?: string;
  value: string;
  onChange: (v: string) => void;
  onAdd: () => void;
  disabled?: boolean;
  children?: ReactNode;
}) {
  return (
    <form
      className="settings-inline"
      onSubmit={(e) => {
        e.preventDefault();
        if (value.trim() && !disabled) onAdd();
      }}
    >
      <input aria-label={label} placeholder={placeholder} value={value} disabled={disabled} onChange={(e) => onChange(e.target.value)} />
      <button type="submit" disabled={!value.trim() || disabled}>
        {t("Ekle")}
      </button>
      {children}
    </form>
  );
}
