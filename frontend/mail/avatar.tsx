// Avatars of people: initials on a colour chosen from the address (or name).

const COLOURS = ["#0072CC", "#0059B3", "#7C3AED", "#0E7490", "#DB2777", "#C2410C", "#15803D", "#A16207"];

function hash(s: string): number {
  let h = 0;
  for (let i = 0; i < s.length; i++) h = (s.charCodeAt(i) + h * 31) | 0;
  return h;
}

export function avatarColour(name: string | null | undefined, address: string | null | undefined): string {
  const key = (address ?? "").trim().toLowerCase() || (name ?? "");
  return COLOURS[Math.abs(hash(key)) % 8];
}

export function initials(name: string | null | undefined, address: string | null | undefined): string {
  let src = name && !name.includes("@") ? name : (address ?? name ?? "").split("@")[0];
  src = src.replace(/["'<>]/g, "");
  const parts = src.split(/[\s._-]+/).filter(Boolean);
  if (!parts.length) return "?";
  const first = [...parts[0]][0] ?? "";
  const last = parts.length > 1 ? [...parts[parts.length - 1]][0] ?? "" : "";
  return (first + last).toLocaleUpperCase("tr") || "?";
}

export function Avatar({
  name,
  address,
  size,
  onClick,
  checked,
  label,
}: {
  name?: string | null;
  address?: string | null;
  size: number;
  onClick?: (e: React.MouseEvent) => void;
  checked?: boolean;
  label?: string;
}) {
  const style = { width: size, height: size, fontSize: Math.round(size * 0.37), background: checked ? "var(--brand)" : avatarColour(name, address) };
  const text = checked ? "✓" : initials(name, address);
  if (onClick)
    return (
      <button type="button" className="avatar" style={style} role="checkbox" aria-checked={!!checked} aria-label={label} onClick={onClick}>
        {text}
      </button>
    );
  return (
    <span className="avatar" style={style} aria-hidden="true">
      {text}
    </span>
  );
}
