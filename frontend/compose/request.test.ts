import { describe, expect, it } from "vitest";
import { toRequest } from "./request";

describe("compose requests from other screens", () => {
  const file = { filename: "teklif.eml", contentType: "message/rfc822", content: "QQ==", size: 1 };

  it("a new message may start with files of its own and a follow-up reminder", () => {
    expect(toRequest({ subject: "Fwd: Teklif", attachments: [file, { filename: 3 }, null], followUpDays: 0 }, "acc1")).toEqual({
      accId: "acc1",
      mode: "new",
      to: undefined,
      cc: undefined,
      bcc: undefined,
      subject: "Fwd: Teklif",
      bodyText: undefined,
      attachments: [file],
      followUpDays: 0,
    });
  });

  it("without them it takes neither", () => {
    const r = toRequest({ to: ["a@x.test"], text: "Selam" }, "acc1");
    expect(r).toMatchObject({ mode: "new", to: ["a@x.test"], bodyText: "Selam" });
    expect(r).not.toHaveProperty("attachments");
    expect(r).not.toHaveProperty("followUpDays");
  });
});
