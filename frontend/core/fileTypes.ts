// Pure rules about files the page handles: the extension a type badge shows,
// the type a preview's bytes may be given, and bytes to and from Base64.

// The bytes become characters 32 768 at a time: one String.fromCharCode call
// per chunk stays below the engines' argument limits. Base64 is taken once over
// the whole: 32 768 is no multiple of 3, so encoded chunks would carry padding
// in the middle.
export const BASE64_CHUNK = 32768;

export function bytesToBase64(bytes: Uint8Array): string {
  const parts: string[] = [];
  for (let i = 0; i < bytes.length; i += BASE64_CHUNK) parts.push(String.fromCharCode(...bytes.subarray(i, i + BASE64_CHUNK)));
  return btoa(parts.join(""));
}

export function base64ToBytes(b64: string): Uint8Array {
  const bin = atob(b64.replace(/\s+/g, ""));
  const bytes = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++) bytes[i] = bin.charCodeAt(i);
  return bytes;
}

const PREVIEW_TYPE = /^(image\/(png|jpe?g|gif|webp)|application\/pdf)$/i;

/**
 * The type a preview's bytes are given in the page: only an image type the
 * web view draws as an image, or a PDF; anything else becomes plain bytes, so
 * an attachment is never taken for a page or a script.
 */
export function previewType(contentType: string | null | undefined): string {
  const bare = (contentType ?? "").split(";")[0].trim();
  return PREVIEW_TYPE.test(bare) ? bare.toLowerCase() : "application/octet-stream";
}

/** A file's extension for its type badge: after the last dot, lower case, at most 4 characters; "" without one. */
export function fileExtension(filename: string): string {
  const dot = filename.lastIndexOf(".");
  if (dot <= 0 || dot === filename.length - 1) return "";
  return filename.slice(dot + 1, dot + 5).toLowerCase();
}

