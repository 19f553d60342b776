// The user's own background picture: refused past 15 MB before it is read,
// scaled so that its longer side is at most 1 920 pixels and stored as a JPEG
// small enough for the settings store.

export const MAX_PICTURE_BYTES = 15 * 1024 * 1024;
export const MAX_STORED_BYTES = 1.5 * 1024 * 1024;
export const MAX_SIDE = 1920;
const QUALITIES = [0.82, 0.7, 0.55];

/** The size a picture is drawn at: never enlarged, the longer side at most MAX_SIDE. */
export function scaledSize(w: number, h: number): { w: number; h: number } {
  const k = Math.min(1, MAX_SIDE / Math.max(w, h, 1));
  return { w: Math.max(1, Math.round(w * k)), h: Math.max(1, Math.round(h * k)) };
}

/** The first encoding small enough to store, or null. */
export function firstSmallEnough(dataUrls: string[]): string | null {
  return dataUrls.find((u) => u.length * 0.75 < MAX_STORED_BYTES) ?? null;
}

export async function pictureToBackground(file: File): Promise<{ dataUrl: string } | { error: string }> {
  if (file.size > MAX_PICTURE_BYTES) return { error: "Resim en çok 15 MB olabilir" };
  let bitmap: ImageBitmap;
  try {
    bitmap = await createImageBitmap(file);
  } catch {
    return { error: "Resim okunamadı" };
  }
  const { w, h } = scaledSize(bitmap.width, bitmap.height);
  const canvas = document.createElement("canvas");
  canvas.width = w;
  canvas.height = h;
  canvas.getContext("2d")?.drawImage(bitmap, 0, 0, w, h);
  bitmap.close();
  for (const q of QUALITIES) {
    const url = canvas.toDataURL("image/jpeg", q);
    if (firstSmallEnough([url])) return { dataUrl: url };
  }
  return { error: "Resim çok büyük" };
}
