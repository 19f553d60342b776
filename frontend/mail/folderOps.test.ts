// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from "vitest";
import { QueryClient } from "@tanstack/react-query";

const api = vi.hoisted(() => ({ calls: [] as Array<{ method: string; path: string; body: unknown }>, answers: [] as unknown[] }));
const ui = vi.hoisted(() => ({ toasts: [] as string[] }));

vi.mock("../core/api", async (orig) => {
  const real = await orig<typeof import("../core/api")>();
  return {
    ...real,
    request: vi.fn(async (method: string, path: string, body: unknown) => {
      api.calls.push({ method, path, body });
      const a = api.answers.shift();
      if (a instanceof Error) throw a;
      return a;
    }),
  };
});
vi.mock("../core/ui", () => ({
  toast: { ok: (t: string) => ui.toasts.push(t), info: (t: string) => ui.toasts.push(t), error: (t: string) => ui.toasts.push(t) },
  confirmDialog: vi.fn(async () => true),
}));

import { ApiError } from "../core/api";
import { emptyFolder } from "./folderOps";

beforeEach(() => {
  api.calls = [];
  api.answers = [];
  ui.toasts = [];
});

describe("emptying a folder", () => {
  it("sends the dry run's snapshot with the real request, so later mail is not counted", async () => {
    api.answers = [{ count: 3, permanent: true, uidNext: 41, uidValidity: 7 }, { count: 3, permanent: true }];
    const done = vi.fn();
    await emptyFolder(new QueryClient(), "A", "Trash", "Çöp Kutusu", async () => true, done);
    expect(api.calls.map((c) => c.body)).toEqual([
      { folder: "Trash", dryRun: true },
      { folder: "Trash", uidNext: 41, uidValidity: 7, permanent: true },
    ]);
    expect(ui.toasts).toEqual(["3 posta kalıcı olarak silindi"]);
    expect(done).toHaveBeenCalled();
  });

  it.each([
    ["an empty folder stops after the dry run", [{ count: 0 }], true, ['"İş" zaten boş']],
    ["a refused dry run stops with its error", [new ApiError(500, "Sunucu hatası", null)], true, ["Sunucu hatası"]],
    ["a cancelled confirmation sends nothing more", [{ count: 2, uidNext: 3, uidValidity: 1 }], false, []],
  ])("%s", async (_n, answers, confirm, toasts) => {
    api.answers = [...answers];
    await emptyFolder(new QueryClient(), "A", "İş", "İş", async () => confirm);
    expect(api.calls).toHaveLength(1);
    expect(ui.toasts).toEqual(toasts);
  });

  it("asks to move to the trash outside it, and warns first above 500 messages", async () => {
    api.answers = [{ count: 501, permanent: false, uidNext: 900, uidValidity: 2 }, { count: 501, permanent: false }];
    const ask = vi.fn(async () => true);
    await emptyFolder(new QueryClient(), "A", "İş", "İş", ask);
    expect(ask.mock.calls[0]).toMatchObject([{ title: '"İş" boşaltılsın mı?', confirmLabel: "Çöp Kutusu'na taşı", danger: true }]);
    expect(ui.toasts).toEqual(["Klasör boşaltılıyor, bu biraz sürebilir…", "501 posta Çöp Kutusu'na taşındı"]);
  });
});
