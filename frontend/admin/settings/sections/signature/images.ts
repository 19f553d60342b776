// Uploading a logo or an inline image of a signature: PNG, JPEG or GIF of at
// most 300 KB, stored by the service at a public address.

import { errorText, request } from "../../../../core/api";
import { t } from "../../../../core/i18n";
import { toast } from "../../../../core/ui";
import { signatureKit as kit } from "../../../../compose";

export const MAX_SIGNATURE_IMAGE = 307200;

/** The public address of the uploaded image, or null (the reason shown) when it was refused. */
export async function uploadSignatureImage(accountId: string, f: File): Promise<string | null> {
  if (f.size > MAX_SIGNATURE_IMAGE) {
    toast.error(t("Resim en çok 300 KB olabilir"));
    return null;
  }
  try {
    const a = await request<{ url?: unknown }>("POST", `/v1/accounts/${encodeURIComponent(accountId)}/signature-images`, { base64: (await kit.readDataUrl(f)).replace(/^[^,]*,/, "") }, { timeoutMs: 60000 });
    return typeof a?.url === "string" ? a.url : null;
  } catch (e) {
    toast.error(errorText(e));
    return null;
  }
}
