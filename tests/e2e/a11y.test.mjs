// The accessibility audit: every screen and dialog that exists, in chromium
// through the real host and orvane-server, with axe-core; no serious or
// critical finding may remain. Each row opens one screen from the mail screen.
import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { notBuilt, openPage } from "./lib/harness.mjs";
import { auditPage } from "./lib/axe.mjs";
import { DENIZ, startMailRig, mailPage, openPanel } from "./lib/mail.mjs";
import { startWidgetFeeds, WIDGETS_ENV } from "./lib/widgetFeeds.mjs";

const SCREENS = [
  { name: "mail screen", open: async () => {} },
  {
    name: "reading pane",
    open: async (page) => {
      await page.locator(".list-scroll .row").first().click();
      await page.locator(".pane-toolbar").waitFor();
    },
  },
  { name: "compose panel", open: async (page) => void (await openPanel(page)) },
  {
    name: "account menu",
    open: async (page) => {
      await page.locator(".account-button").click();
      await page.getByRole("menu").waitFor();
    },
  },
  {
    name: "add-account dialog",
    open: async (page) => {
      await page.locator(".account-button").click();
      await page.getByRole("menuitem", { name: "Hesap ekle" }).click();
      await page.getByRole("dialog", { name: "Hesap ekle" }).waitFor();
    },
  },
  {
    name: "message context menu",
    open: async (page) => {
      await page.locator(".list-scroll .row").first().click({ button: "right" });
      await page.getByRole("menu").waitFor();
    },
  },
  {
    name: "reading pane's more menu",
    open: async (page) => {
      await page.locator(".list-scroll .row").first().click();
      await page.locator(".pane-toolbar").getByRole("button", { name: "Diğer" }).click();
      await page.getByRole("menu", { name: "Diğer" }).waitFor();
    },
  },
  {
    name: "dark theme: reading pane and compose",
    settings: { theme: "dark" },
    open: async (page) => {
      await page.locator(".list-scroll .row").first().click();
      await page.locator(".pane-toolbar").waitFor();
      await openPanel(page);
    },
  },
  {
    name: "search results with the filter panel",
    open: async (page) => {
      const box = page.getByLabel("Postalarda ara: gönderen, konu, içerik…");
      await box.fill("fatura");
      await box.press("Enter");
      await page.locator(".list-scroll .row").first().waitFor();
      await page.getByRole("button", { name: /^Süzgeçler/ }).click();
      await page.locator(".filter-button[aria-expanded=true]").waitFor();
    },
  },
  {
    name: "snooze menu",
    open: async (page) => {
      await page.locator(".list-scroll .row").first().click();
      await page.locator(".pane-toolbar").getByRole("button", { name: "Ertele" }).click();
      await page.getByRole("menu", { name: "Ertele" }).waitFor();
    },
  },
  {
    name: "scheduled screen",
    open: async (page) => {
      await page.locator(".nav-link", { hasText: "Zamanlanmış" }).click();
      await page.locator("[data-screen=scheduled], .scheduled-screen").first().waitFor();
    },
  },
  {
    name: "VIP senders",
    open: async (page) => {
      await page.keyboard.press("Control+,");
      await page.getByRole("button", { name: "VIP gönderenler" }).click();
      await page.locator("[data-screen=settings-vip]").waitFor();
    },
  },
  {
    name: "shortcut sheet",
    open: async (page) => {
      await page.locator(".list-scroll").focus();
      await page.keyboard.press("?");
      await page.getByRole("dialog", { name: "Klavye kısayolları" }).waitFor();
    },
  },
  {
    name: "contacts with a contact",
    open: async (page) => {
      await page.getByRole("navigation", { name: "Uygulama bölümleri" }).getByRole("button", { name: "Kişiler" }).click();
      await page.locator(".contact-row .contact-row-main").first().click();
      await page.locator(".contact-view").waitFor();
    },
  },
  {
    name: "contact editor",
    open: async (page) => {
      await page.getByRole("navigation", { name: "Uygulama bölümleri" }).getByRole("button", { name: "Kişiler" }).click();
      await page.getByRole("button", { name: "Yeni kişi" }).click();
      await page.getByRole("form", { name: "Yeni kişi" }).waitFor();
    },
  },
  {
    name: "contacts import dialog",
    open: async (page) => {
      await page.getByRole("navigation", { name: "Uygulama bölümleri" }).getByRole("button", { name: "Kişiler" }).click();
      await page.getByRole("button", { name: "İçe aktar" }).click();
      await page.getByRole("dialog", { name: "Kişileri içe aktar" }).waitFor();
    },
  },
  {
    name: "tasks with a task open",
    open: async (page) => {
      await page.getByRole("navigation", { name: "Uygulama bölümleri" }).getByRole("button", { name: /Görevler/ }).click();
      await page.locator(".task-row .task-main").first().click();
      await page.locator(".task-detail").waitFor();
    },
  },
  {
    name: "notes box",
    open: async (page) => {
      await page.getByRole("button", { name: "Kenar çubuğunu aç (hava, döviz, haberler…)" }).click();
      await page.locator(".notes-box .note").first().waitFor();
    },
  },
  {
    name: "side bar with every box",
    settings: { sidebarOpen: true },
    open: async (page) => {
      const bar = page.locator(".side-bar");
      await bar.locator(".weather-temp").waitFor();
      await bar.locator(".rate-tile").first().waitFor();
      await bar.locator(".news-list a").first().waitFor();
      await bar.locator(".sign-ins li").first().waitFor();
      // One box folded, one hidden: the fold button, the chip and the footnote.
      await bar.locator("[data-box=doviz] .side-box-toggle").click();
      await bar.getByRole("button", { name: "Haberler kutusunu gizle" }).click();
      await bar.locator(".side-hidden .chip").waitFor();
    },
  },
  {
    name: "side bar's city search",
    settings: { sidebarOpen: true },
    open: async (page) => {
      await page.locator(".side-bar").getByRole("button", { name: "Şehri değiştir" }).click();
      await page.getByRole("combobox", { name: "Şehir ara" }).fill("İzm");
      await page.getByRole("option").first().waitFor();
    },
  },
  {
    name: "top bar's weather and currency",
    settings: { sidebarOpen: false },
    open: async (page) => {
      await page.locator(".topbar-widgets .topbar-rate").first().waitFor();
    },
  },
  {
    name: "settings",
    open: async (page) => {
      await page.keyboard.press("Control+,");
      await page.locator("[data-screen^=settings-]").waitFor();
    },
  },
  {
    name: "identities and the signature builder",
    open: async (page) => {
      await page.keyboard.press("Control+,");
      await page.getByRole("button", { name: "Kimlikler ve imzalar" }).click();
      await page.locator("[data-identity]", { hasText: "Atlas" }).getByRole("button", { name: "Düzenle" }).click();
      await page.getByRole("tab", { name: "İletişim" }).click();
    },
  },
  {
    name: "templates",
    open: async (page) => {
      await page.keyboard.press("Control+,");
      await page.getByRole("button", { name: "Şablonlar", exact: true }).click();
      await page.locator("[data-template]").first().waitFor();
    },
  },
  {
    name: "calendar month view",
    open: async (page) => {
      await page.keyboard.press("Control+3");
      await page.locator("[data-screen=calendar]:not([data-loading])").waitFor();
    },
  },
  {
    name: "calendar week view and the event editor",
    open: async (page) => {
      await page.keyboard.press("Control+3");
      await page.locator("[data-screen=calendar]:not([data-loading])").waitFor();
      await page.keyboard.press("w");
      await page.locator("[data-screen=calendar][data-mode=week]").waitFor();
      await page.getByRole("button", { name: "Yeni etkinlik" }).click();
      await page.getByRole("dialog").first().waitFor();
    },
  },
  // Each settings section, with its answers loaded.
  ...[
    ["datetime", "Tarih ve saat", "Saat dilimi"],
    ["accounts", "Hesaplar", "Gönderen adı"],
    ["mailbox", "Posta kutusu", "Yönlendirme"],
    ["folders", "Klasörler", "Sistem klasörü"],
    ["notify", "Bildirimler", "Gönderdiğim postalar"],
    ["lists", "Güvenilen / engellenen", "Engellenen gönderenler"],
    ["security", "Güvenlik ve oturumlar", "Oturum açık cihazlar"],
    ["domainlock", "Alan adı güvenliği", "Muaf adresler"],
    ["storage", "Depolama ve gönderim", "Bugünkü gönderim"],
    ["sidebar", "Kenar çubuğu", "Kutular"],
    ["webdav", "Dosya deposu", "Bağlan"],
    ["desktop", "Linux", "Varsayılan posta programı"],
    ["keys", "Klavye kısayolları", "Tek tuşlu kısayollar"],
    ["about", "Hakkında", "Gizlilik politikası"],
  ].map(([id, label, text]) => ({
    name: `settings: ${id}`,
    open: async (page) => {
      await page.keyboard.press("Control+,");
      await page.locator(".settings-nav").getByRole("button", { name: label, exact: true }).click();
      await page.locator(`[data-screen=settings-${id}]`).getByText(text, { exact: false }).first().waitFor();
    },
  })),
];

describe("accessibility audit", { skip: notBuilt || false }, () => {
  let rig, deniz, feeds;
  before(async () => {
    feeds = await startWidgetFeeds();
    rig = await startMailRig({ accounts: [DENIZ], serverEnv: WIDGETS_ENV });
    [deniz] = rig.ids;
    assert.equal((await rig.server.admin("PUT", "/widgets/providers", feeds.providers())).status, 204);
  });
  after(async () => {
    await rig?.stop();
    await feeds?.stop();
  });

  test("no serious or critical finding on any screen", async () => {
    const failures = {};
    for (const s of SCREENS) {
      const { page, context } = await mailPage(rig.browser, rig.host, { activeAccount: deniz, ...s.settings });
      await s.open(page);
      const found = await auditPage(page);
      if (found.length) failures[s.name] = found;
      await context.close();
    }
    assert.deepEqual(failures, {});
  });
});

describe("accessibility audit before the mail screen", { skip: notBuilt || false }, () => {
  // Nobody signed in: the program starts at the sign-in screen.
  let rig;
  before(async () => {
    rig = await startMailRig({ accounts: [] });
  });
  after(() => rig?.stop());

  test("the sign-in screen, its error and the first-run wizard have no serious or critical finding", async () => {
    const { page, context } = await openPage(rig.browser, await rig.host.waitWindow("main"));
    await page.locator("[data-screen=signin]").waitFor({ timeout: 20000 });
    const failures = {};
    const look = async (name) => {
      const found = await auditPage(page);
      if (found.length) failures[name] = found;
    };
    await look("sign-in");
    await page.locator("input[name=email]").fill(DENIZ.email);
    await page.locator("input[name=password]").fill("yanlış-şifre");
    await page.getByRole("button", { name: "Giriş yap", exact: true }).click();
    await page.locator("form.signin-form").getByRole("alert").waitFor();
    await look("sign-in error");
    await page.locator("input[name=password]").fill(DENIZ.password);
    await page.getByRole("button", { name: "Giriş yap", exact: true }).click();
    const wizard = page.getByRole("dialog", { name: "Orvane'e hoş geldiniz" });
    await wizard.waitFor({ timeout: 20000 });
    await look("first-run wizard");
    assert.deepEqual(failures, {});
    await context.close();
  });
});
