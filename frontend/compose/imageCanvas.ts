// The browser side of images in the message text: decoding a file, drawing it
// at its new size and encoding it again, following the plan of inlineImages.

import { encodeFirstFitting, isInlineType, MAX_INLINE_BYTES, MAX_SOURCE_BYTES, planImage, dataUrlBytes } from "./inlineImages";

export type Prepared = { ok: true; url: string; width: number; height: number } | { ok: false; why: "type" | "big" | "unreadable" };

/** A file read as a data URL. */
export function readDataUrl(f: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const r = new FileReader();
    r.onload = () => resolve(String(r.result ?? ""));
    r.onerror = () => reject(r.error);
    r.readAsDataURL(f);
  });
}

function decode(url: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const img = new Image();
    img.onload = () => (img.naturalWidth > 0 && img.naturalHeight > 0 ? resolve(img) : reject(new Error("empty image")));
    img.onerror = () => reject(new Error("undecodable"));
    img.src = url;
  });
}

/** A file made ready for the text: a data URL and its natural size. */
export async function prepareInlineImage(file: File): Promise<Prepared> {
  if (!isInlineType(file.type)) return { ok: false, why: "type" };
  if (file.size > MAX_SOURCE_BYTES) return { ok: false, why: "big" };
  let original: string;
  let img: HTMLImageElement;
  try {
    original = await readDataUrl(file);
    img = await decode(original);
  } catch {
    return { ok: false, why: "unreadable" };
  }
  const plan = planImage(file, img.naturalWidth, img.naturalHeight);
  if (plan.keep) {
    // Some systems report an empty or odd type in the data URL; the bytes are the file's.
    const url = `data:${file.type.toLowerCase()};base64,${original.slice(original.indexOf(",") + 1)}`;
    return dataUrlBytes(url) > MAX_INLINE_BYTES ? { ok: false, why: "big" } : { ok: true, url, width: img.naturalWidth, height: img.naturalHeight };
  }
  const canvas = document.createElement("canvas");
  canvas.width = plan.width;
  canvas.height = plan.height;
  const g = canvas.getContext("2d");
  if (!g) return { ok: false, why: "unreadable" };
  if (plan.white) {
    g.fillStyle = "#ffffff";
    g.fillRect(0, 0, plan.width, plan.height);
  }
  g.drawImage(img, 0, 0, plan.width, plan.height);
  // A PNG that ends up as JPEG is flattened on white too: JPEG has no transparency
  // and would turn transparent areas black.
  let flat: HTMLCanvasElement | null = plan.white ? canvas : null;
  const onWhite = () => {
    if (flat) return flat;
    flat = document.createElement("canvas");
    flat.width = plan.width;
    flat.height = plan.height;
    const f = flat.getContext("2d");
    if (f) {
      f.fillStyle = "#ffffff";
      f.fillRect(0, 0, plan.width, plan.height);
      f.drawImage(canvas, 0, 0);
    }
    return flat;
  };
  const url = await encodeFirstFitting(plan.steps, async (e) => (e.type === "image/jpeg" ? onWhite() : canvas).toDataURL(e.type, e.quality));
  return url ? { ok: true, url, width: plan.width, height: plan.height } : { ok: false, why: "big" };
}
