// The pure rules of the security section: how long ago a device was seen,
// the backup-code hint, the password form and the backup-code file.

export const MIN_PASSWORD = 10;

/** "şu an etkin", "{n} dk önce", "{n} saat önce" or "{n} gün önce" as [text, n]. */
export function lastSeenParts(lastSeen: number, now: number): [string, number] {
  const m = Math.max(0, (now - lastSeen) / 60000);
  if (m < 5) return ["şu an etkin", 0];
  if (m < 60) return ["{n} dk önce", Math.floor(m)];
  if (m < 1440) return ["{n} saat önce", Math.round(m / 60)];
  return ["{n} gün önce", Math.round(m / 1440)];
}

/** Whether fewer backup codes are left than it is wise to keep. */
export function backupLow(left: number): boolean {
  return left <= 3;
}

export interface PasswordForm {
  current: string;
  next: string;
  again: string;
}

/** The button is enabled with the current password and a long enough new one. */
export function passwordReady(f: PasswordForm): boolean {
  return f.current !== "" && [...f.next].length >= MIN_PASSWORD;
}

/** Digits only, at most 6: the code field of the set-up dialog. */
export function totpInput(text: string): string {
  return text.replace(/\D/g, "").slice(0, 6);
}

/** Digits and "-", at most 12: a code or a backup code. */
export function codeInput(text: string): string {
  return text.replace(/[^\d-]/g, "").slice(0, 12);
}

export function codeDigits(text: string): number {
  return text.replace(/\D/g, "").length;
}

/** The lines of the backup-code file. */
export function backupFile(email: string, when: string, codes: string[], tr: (s: string, v?: Record<string, string>) => string): string {
  return [
    tr("Orvane yedek kodları — {email}", { email }),
    when,
    "",
    tr("Her kod BİR KEZ kullanılır. Telefonunuz yanınızda değilken doğrulama kodu yerine yazın."),
    tr("Bu dosyayı güvenli bir yerde saklayın."),
    "",
    ...codes,
  ].join("\n") + "\n";
}

/** A device's name: its own segments, else the platform's. */
export function deviceLabel(name: string, platform: string): string[] {
  if (name.trim()) return name.split(" · ");
  const names: Record<string, string> = { windows: "Windows", macos: "Mac", ios: "iPhone", android: "Android", web: "Web tarayıcısı" };
  return [names[platform] ?? "Cihaz"];
}
