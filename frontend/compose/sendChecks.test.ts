import { describe, expect, it } from "vitest";
import type { ConfirmOptions, ConfirmResult } from "../core/ui";
import { runSendChecks, type Fields, type SendCheckInput } from "./sendChecks";

const TYPO = "Adreste yazım hatası olabilir";
const BOUNCE = "Geri dönen adres";
const EMPTY = "Konu boş";
const FORGOT = "Ek eklemeyi unutmuş olabilir misiniz?";

/** Runs the checks with dialogs answered by title (unlisted ones are cancelled) and records what happened. */
async function run(over: Partial<SendCheckInput>, answers: Record<string, ConfirmResult> = {}, opts: { gate?: boolean; bounced?: string[] } = {}) {
  const asked: string[] = [];
  const refused: string[] = [];
  const fixed: Fields[] = [];
  let picker = 0;
  const input: SendCheckInput = {
    fields: { to: ["ekin@orvane.test"], cc: [], bcc: [] },
    subject: "Konu",
    suspended: false,
    hasAttachments: false,
    text: "Merhaba",
    ...over,
  };
  const out = await runSendChecks(input, {
    draftAttachments: async () => opts.gate ?? true,
    bouncing: async (all) => all.filter((a) => opts.bounced?.includes(a)).map((address) => ({ address, reason: "Alıcı adresi bulunamadı" })),
    ask: async (o: ConfirmOptions) => {
      asked.push(o.title);
      return answers[o.title] ?? false;
    },
    refuse: (text) => refused.push(text),
    fixed: (f) => fixed.push(f),
    addFiles: () => picker++,
  });
  return { out, asked, refused, fixed, picker };
}

describe("send checks", () => {
  it("a clean message passes without a question", async () => {
    const r = await run({});
    expect(r.out).toEqual({ to: ["ekin@orvane.test"], cc: [], bcc: [] });
    expect(r.asked).toEqual([]);
  });

  it.each([
    ["draft attachments not loaded", {}, { gate: false }, null],
    ["no recipient", { fields: { to: [], cc: [], bcc: [] } }, {}, "En az bir alıcı ekleyin"],
    ["an invalid address", { fields: { to: ["ekin@orvane.test."], cc: [], bcc: [] } }, {}, "Geçersiz adres: ekin@orvane.test."],
    ["a suspended account", { suspended: true }, {}, "Hesabınız şu an gönderime kapalı. Destek ile iletişime geçin."],
  ] as const)("%s stops the message before any question", async (_name, over, opts, text) => {
    const r = await run({ subject: "", ...over } as Partial<SendCheckInput>, {}, opts);
    expect(r.out).toBeNull();
    expect(r.asked).toEqual([]);
    expect(r.refused.map((x) => x.split(" — ")[0])).toEqual(text ? [text] : []);
  });

  it("questions come in order and each one cancelled stops there", async () => {
    const everything: Partial<SendCheckInput> = { fields: { to: ["geri@firma.con"], cc: [], bcc: [] }, subject: " ", text: "Ekte teklif var" };
    const bounced = ["geri@firma.com"];
    const all = { [TYPO]: true, [BOUNCE]: true, [EMPTY]: true, [FORGOT]: true } as Record<string, ConfirmResult>;
    const order = [TYPO, BOUNCE, EMPTY, FORGOT];
    const passed = await run(everything, all, { bounced });
    expect(passed.asked).toEqual(order);
    expect(passed.out).toEqual({ to: ["geri@firma.com"], cc: [], bcc: [] });
    for (let i = 0; i < order.length; i++) {
      const r = await run(everything, { ...all, [order[i]]: false }, { bounced });
      expect(r.asked).toEqual(order.slice(0, i + 1));
      expect(r.out).toBeNull();
    }
  });

  it("a typo is fixed, or kept as typed, by the answer; the bounce check sees the address that will be used", async () => {
    const fields = { to: ["ekin@firma.con"], cc: [], bcc: [] };
    const fixedRun = await run({ fields }, { [TYPO]: true }, { bounced: ["ekin@firma.con"] });
    expect(fixedRun.out?.to).toEqual(["ekin@firma.com"]);
    expect(fixedRun.fixed).toEqual([{ to: ["ekin@firma.com"], cc: [], bcc: [] }]);
    expect(fixedRun.asked).toEqual([TYPO]);
    const asIs = await run({ fields }, { [TYPO]: "asis", [BOUNCE]: true }, { bounced: ["ekin@firma.con"] });
    expect(asIs.out?.to).toEqual(["ekin@firma.con"]);
    expect(asIs.fixed).toEqual([]);
    expect(asIs.asked).toEqual([TYPO, BOUNCE]);
  });

  it("a mentioned attachment: none attached asks, Ek ekle opens the picker and keeps the message; one attached asks nothing", async () => {
    const add = await run({ text: "Dosya ekte." }, { [FORGOT]: "add" });
    expect(add.out).toBeNull();
    expect(add.picker).toBe(1);
    const attached = await run({ text: "Dosya ekte.", hasAttachments: true });
    expect(attached.asked).toEqual([]);
    expect(attached.out).not.toBeNull();
    const word = await run({ text: "Tekte kalmasın" });
    expect(word.asked).toEqual([]);
  });
});
