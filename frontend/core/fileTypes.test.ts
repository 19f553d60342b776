import { describe, expect, it } from "vitest";
import { base64ToBytes, bytesToBase64, previewType } from "./fileTypes";

describe("bytes to Base64", () => {
  it.each([0, 1, 2, 3, 32768, 32769, 70001])("%d bytes encode as one standard Base64 text", (n) => {
    const bytes = new Uint8Array(n).map((_, i) => (i * 7 + 3) & 255);
    const b64 = bytesToBase64(bytes);
    // Chunks encoded on their own would leave padding inside the text.
    expect(b64).toBe(btoa(Array.from(bytes, (b) => String.fromCharCode(b)).join("")));
    expect(base64ToBytes(b64)).toEqual(bytes);
  });
});

describe("the type a preview's bytes get", () => {
  it.each([
    ["image/png", "image/png"],
    ["IMAGE/JPEG; name=a.jpg", "image/jpeg"],
    [" image/jpg ", "image/jpg"],
    ["image/webp", "image/webp"],
    ["application/pdf; x=1", "application/pdf"],
    ["image/svg+xml", "application/octet-stream"],
    ["text/html", "application/octet-stream"],
    ["image/pngx", "application/octet-stream"],
    ["application/pdf-foo", "application/octet-stream"],
    ["", "application/octet-stream"],
  ])("%j → %j", (given, kept) => expect(previewType(given)).toBe(kept));
});
