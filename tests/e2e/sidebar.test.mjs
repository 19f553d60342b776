// The side bar end to end in chromium through the real host and orvane-server, its weather,
// rates and news read from fixture providers on loopback: every box shows the fixture's data and
// the top bar its compact item; the city search changes the weather; providers that fail (500, no
// answer, too large) and providers not set up show each box's own state; hiding every box takes
// the side bar away; and the widget preferences follow the account to a second device.
import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { notBuilt, openPage, startHost } from "./lib/harness.mjs";
import { auditPage } from "./lib/axe.mjs";
import { DENIZ, hostApi, mailPage, signIn, startMailRig, waitFor } from "./lib/mail.mjs";
import { FIXTURE, startWidgetFeeds, WIDGETS_ENV } from "./lib/widgetFeeds.mjs";

describe("side bar", { skip: notBuilt || false }, () => {
  let rig, feeds, deniz;
  const prefs = async () => (await rig.api("GET", `/v1/accounts/${deniz}/user-prefs`)).body;
  const setWidgets = (widgets) => rig.api("PUT", `/v1/accounts/${deniz}/user-prefs`, { widgets });
  const setProviders = async (p) => assert.equal((await rig.server.admin("PUT", "/widgets/providers", p)).status, 204);

  before(async () => {
    feeds = await startWidgetFeeds();
    rig = await startMailRig({ accounts: [DENIZ], serverEnv: WIDGETS_ENV });
    [deniz] = rig.ids;
  });
  after(async () => {
    await rig?.stop();
    await feeds?.stop();
  });

  const open = (settings = {}) => mailPage(rig.browser, rig.host, { activeAccount: deniz, sidebarOpen: true, ...settings });
  /** A page on working providers and the widget preferences' defaults. */
  const fresh = async () => {
    await setProviders(feeds.providers());
    await setWidgets({});
    return open();
  };
  const bar = (page) => page.getByRole("complementary", { name: "Kenar çubuğu" });
  const box = (page, key) => bar(page).locator(`[data-box=${key}]`);

  test("every box shows the providers' data, and the top bar its compact item while the bar is closed", async () => {
    const { page, context, errors } = await fresh();
    try {
      const weather = box(page, "hava_durumu");
      await weather.locator(".weather-temp", { hasText: "22°" }).waitFor();
      assert.match(await weather.innerText(), /İstanbul[\s\S]*Açık[\s\S]*17° \/ 24°[\s\S]*%58[\s\S]*15 km\/sa/);

      const rates = box(page, "doviz");
      await rates.locator(".rate-tile[data-code=USD]").waitFor();
      const tiles = await rates.locator(".rate-tile").evaluateAll((els) => els.map((e) => e.innerText.replace(/\s+/g, " ").trim()));
      assert.deepEqual(tiles, ["$ USD 1 $ 34,51", "€ EUR 1 € 36,02", "Au Altın gram 2.950,45", "¥ JPY 1 ¥ 0,2281"]);

      const news = box(page, "haberler");
      await news.getByRole("link", { name: FIXTURE.news[0].title }).waitFor();
      assert.match(await news.locator("h3").innerText(), /Yerel gündem$/, "the feed's own title");
      assert.equal(await news.getByRole("link", { name: FIXTURE.news[1].title }).getAttribute("href"), "https://haber.example/liman");
      assert.deepEqual(await news.locator("time").allInnerTexts(), ["5 dk", "3 sa"]);

      const signIns = box(page, "son_girisler");
      await signIns.locator("li.current", { hasText: "x · bu oturum" }).waitFor();
      assert.match(await signIns.locator("li.current").innerText(), /127\.0\.0\.1/);

      const app = box(page, "mobil_uygulama");
      assert.equal(await app.getByRole("img", { name: "Android karekodu" }).count(), 1);
      assert.equal(await app.getByRole("img", { name: "iPhone karekodu" }).count(), 1);
      await box(page, "notlar").locator(".notes-box").waitFor();
      assert.deepEqual(await auditPage(page, { scope: ".side-bar" }), []);

      // F6 reaches the side bar after the reading pane; Tab then walks its boxes' buttons.
      await page.locator(".list-scroll").focus();
      await page.keyboard.press("F6");
      await page.keyboard.press("F6");
      const focused = () => page.evaluate(() => document.activeElement?.closest("[data-box]")?.getAttribute("data-box") + " " + document.activeElement?.textContent);
      assert.equal(await focused(), "hava_durumu ⛅Hava durumu");
      await page.keyboard.press("Tab");
      assert.equal(await focused(), "hava_durumu Şehri değiştir");
      await page.keyboard.press("Tab");
      await page.keyboard.press("Tab");
      assert.equal(await focused(), "doviz 💱Döviz");

      // Folding a box keeps it in place with its body hidden, on this computer only.
      await rates.getByRole("button", { name: /Döviz/, expanded: true }).click();
      await rates.locator(".rate-tile").first().waitFor({ state: "detached" });
      assert.deepEqual(await page.evaluate(() => JSON.parse(localStorage.getItem("orvane.desktop.settings.v1")).sidebarCollapsed), ["doviz"]);
      await rates.getByRole("button", { name: /Döviz/, expanded: false }).click();
      await rates.locator(".rate-tile").first().waitFor();

      await page.getByRole("button", { name: "Kenar çubuğunu kapat" }).click();
      const item = page.getByRole("group", { name: "Hava durumu ve döviz" });
      await item.locator(".topbar-weather", { hasText: "22° İstanbul" }).waitFor();
      assert.equal(await item.locator(".topbar-weather").getAttribute("title"), "İstanbul · Açık · 17° / 24°");
      // The top bar asks for its own three codes: the weather may stand before they come.
      await item.locator(".topbar-rate[data-code=XAU]").waitFor();
      assert.deepEqual(await item.locator(".topbar-rate").allInnerTexts(), ["USD 34,51", "EUR 36,02", "Altın 2.950"]);
      assert.ok(feeds.hits.some((h) => h === "/rates"), "the rates came from the provider");
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  test("the city search finds places and the chosen one is the weather's and the account's", async () => {
    const { page, context } = await fresh();
    try {
      const weather = box(page, "hava_durumu");
      await weather.locator(".weather-temp", { hasText: "22°" }).waitFor();
      await weather.getByRole("button", { name: "Şehri değiştir" }).click();
      const field = weather.getByRole("combobox", { name: "Şehir ara" });
      assert.equal(await field.getAttribute("placeholder"), "İstanbul — değiştirmek için yazın");
      await field.fill("İzm");
      const list = weather.getByRole("listbox");
      await list.getByRole("option", { name: /İzmit/ }).waitFor();
      assert.deepEqual(await list.getByRole("option").allInnerTexts(), ["İzmir Türkiye", "İzmit Kocaeli, Türkiye"], "a state named as the city is not repeated");
      await field.press("ArrowDown");
      await field.press("ArrowUp");
      await field.press("Enter");
      await weather.locator(".weather-city", { hasText: "İzmir" }).waitFor();
      await weather.locator(".weather-temp", { hasText: "25°" }).waitFor();
      assert.equal(await field.count(), 0, "choosing closes the field");
      const stored = await waitFor(async () => (await prefs()).widgets?.weather);
      assert.deepEqual(stored, { city: "İzmir", lat: 38.4192, lon: 27.1287, country: "TR", units: "metric" });

      await weather.getByRole("button", { name: "Şehri değiştir" }).click();
      await weather.getByRole("combobox", { name: "Şehir ara" }).fill("Qq");
      await weather.getByText("Şehir bulunamadı").waitFor();
    } finally {
      await context.close();
    }
  });

  test("a provider that fails shows the box's error, one not set up says so", async () => {
    await setWidgets({});
    await setProviders(feeds.providers({ weather: "/fail", fx: "/silent", news: "/huge" }));
    let { page, context } = await open();
    try {
      const error = (key) => box(page, key).locator("[data-state=error]");
      await error("hava_durumu").waitFor({ timeout: 20000 });
      assert.equal(await error("hava_durumu").innerText(), "Hava durumu şu an alınamıyor: kaynak 500 yanıtı verdi.");
      await error("doviz").waitFor({ timeout: 20000 });
      assert.equal(await error("doviz").innerText(), "Döviz kurları şu an alınamıyor: kaynak zamanında yanıt vermedi.");
      await setProviders({ ...feeds.providers(), news: { sources: [{ id: "buyuk", url: `${feeds.url}/huge` }] } });
      await page.reload();
      await error("haberler").waitFor({ timeout: 20000 });
      assert.equal(await error("haberler").innerText(), "Haberler şu an alınamıyor: kaynağın yanıtı çok büyük.");
      await box(page, "hava_durumu").locator(".weather-temp").waitFor();
      assert.equal(await box(page, "son_girisler").locator("[data-state=error]").count(), 0, "the other boxes are unaffected");
    } finally {
      await context.close();
    }

    await setProviders({});
    ({ page, context } = await open({ sidebarOpen: true }));
    try {
      const unset = (key) => box(page, key).locator("[data-state=unconfigured]");
      await unset("hava_durumu").waitFor();
      assert.equal(await unset("hava_durumu").innerText(), "Sunucuda hava durumu kaynağı tanımlanmamış.");
      await unset("doviz").waitFor();
      assert.equal(await unset("doviz").innerText(), "Sunucuda döviz kaynağı tanımlanmamış.");
      await unset("haberler").waitFor();
      assert.equal(await unset("haberler").innerText(), "Sunucuda haber kaynağı tanımlanmamış.");
      assert.equal(await page.locator(".weather-temp, .rate-tile").count(), 0, "no figures without a provider");
      await box(page, "son_girisler").locator("li.current").waitFor();
      await page.getByRole("button", { name: "Kenar çubuğunu kapat" }).click();
      await page.getByRole("button", { name: "Kenar çubuğunu aç (hava, döviz, haberler…)" }).waitFor();
      assert.equal(await page.locator(".topbar-widgets").count(), 0, "the top bar has nothing to show");
    } finally {
      await context.close();
    }
  });

  test("hiding every box takes the side bar and its toggle away; a chip brings a box back", async () => {
    await setProviders(feeds.providers());
    await setWidgets({ hidden: ["hava_durumu", "doviz", "notlar", "haberler", "son_girisler"] });
    const { page, context } = await open();
    try {
      const app = box(page, "mobil_uygulama");
      await app.waitFor();
      assert.deepEqual(await bar(page).locator(".side-hidden .chip").allInnerTexts(), ["+ Hava durumu", "+ Döviz", "+ Notlar", "+ Haberler", "+ Son girişler"]);
      await app.getByRole("button", { name: "Mobil uygulama kutusunu gizle" }).click();
      await bar(page).waitFor({ state: "detached" });
      assert.equal(await page.getByRole("button", { name: /^Kenar çubuğunu (aç|kapat)/ }).count(), 0);
      assert.equal((await waitFor(async () => ((await prefs()).widgets.hidden.length === 6 ? (await prefs()).widgets : null))).hidden.at(-1), "mobil_uygulama");

      await setWidgets({ hidden: ["doviz"], shown: [] });
      await page.reload();
      await bar(page).locator(".side-hidden .chip", { hasText: "+ Döviz" }).click();
      await box(page, "doviz").locator(".rate-tile").first().waitFor();
      const w = await waitFor(async () => ((await prefs()).widgets.hidden.length === 0 ? (await prefs()).widgets : null));
      assert.deepEqual([w.hidden, w.shown], [[], ["doviz"]]);
    } finally {
      await context.close();
    }
  });

  test("the side-bar settings choose the boxes, the place, the units, the currencies and the news", async () => {
    const { page, context } = await fresh();
    try {
      await page.keyboard.press("Control+,");
      await page.locator(".settings-nav").getByRole("button", { name: "Kenar çubuğu", exact: true }).click();
      const screen = page.locator("[data-screen=settings-sidebar]");
      const stored = (pred) => waitFor(async () => ((w) => (pred(w) ? w : null))((await prefs()).widgets ?? {}));

      await screen.getByRole("switch", { name: "Döviz kutusunu göster" }).click();
      await stored((w) => w.hidden?.includes("doviz"));

      const weather = screen.getByRole("region", { name: "Hava durumu" });
      assert.match(await weather.innerText(), /Seçilmedi; varsayılan şehir gösteriliyor[\s\S]*Önce bir konum seçin/);
      await weather.getByRole("combobox", { name: "Şehir ara" }).fill("İzmi");
      await weather.getByRole("option", { name: /İzmit/ }).click();
      await page.locator(".toast", { hasText: "Konum: İzmit" }).waitFor();
      await weather.getByText("Seçili: İzmit (TR)").waitFor();
      assert.equal(await weather.getByRole("combobox", { name: "Şehir ara" }).inputValue(), "", "choosing empties the field");
      await weather.getByRole("radio", { name: "°F" }).click();
      const w1 = await stored((w) => w.weather?.units === "imperial");
      assert.equal(w1.weather.city, "İzmit");

      const rates = screen.getByRole("region", { name: "Döviz" });
      await rates.getByRole("checkbox", { name: /JPY/ }).waitFor();
      assert.ok(await rates.getByRole("checkbox", { name: /USD/ }).isChecked(), "the default list is checked until one is chosen");
      await rates.getByRole("checkbox", { name: /JPY/ }).click();
      assert.deepEqual((await stored((w) => Array.isArray(w.fx))).fx, ["USD", "EUR", "XAU"]);
      await rates.getByRole("button", { name: "Varsayılana dön" }).click();
      await stored((w) => w.fx === null);

      const news = screen.getByRole("region", { name: "Haberler" });
      assert.equal(await news.getByRole("combobox", { name: "Kaynak" }).inputValue(), "gundem");
      await news.getByRole("radio", { name: "3" }).click();
      assert.equal((await stored((w) => w.newsCount === 3)).newsCount, 3);
    } finally {
      await context.close();
    }
  });

  test("the widget preferences follow the account to a second device", async () => {
    const first = await fresh();
    const second = { host: null, context: null };
    try {
      const weather = box(first.page, "hava_durumu");
      await weather.getByRole("button", { name: "Şehri değiştir" }).click();
      await weather.getByRole("combobox", { name: "Şehir ara" }).fill("İzmir");
      await weather.getByRole("option", { name: /İzmir/ }).click();
      await weather.locator(".weather-city", { hasText: "İzmir" }).waitFor();
      await box(first.page, "haberler").getByRole("button", { name: "Haberler kutusunu gizle" }).click();
      await box(first.page, "haberler").waitFor({ state: "detached" });
      await waitFor(async () => (await prefs()).widgets?.hidden?.includes("haberler"));

      // Another computer: its own host, device session and empty local storage.
      second.host = await startHost({ serviceUrl: rig.server.url, caFile: rig.server.caFile });
      const api2 = hostApi(second.host);
      const id = await signIn(api2, DENIZ, { deviceName: "İkinci bilgisayar" });
      const opened = await openPage(rig.browser, await second.host.waitWindow("main"));
      second.context = opened.context;
      await opened.page.addInitScript(
        ([a]) => localStorage.setItem("orvane.desktop.settings.v1", JSON.stringify({ activeAccount: a, sidebarOpen: true })),
        [id],
      );
      await opened.page.reload();
      const bar2 = opened.page.getByRole("complementary", { name: "Kenar çubuğu" });
      await bar2.locator("[data-box=hava_durumu] .weather-city", { hasText: "İzmir" }).waitFor({ timeout: 20000 });
      assert.equal(await bar2.locator("[data-box=haberler]").count(), 0);
      await bar2.locator(".side-hidden .chip", { hasText: "+ Haberler" }).waitFor();
      // Each device's sign-in is its own in the list, the current one marked.
      await bar2.locator("[data-box=son_girisler] li.current", { hasText: "İkinci bilgisayar · bu oturum" }).waitFor();
      assert.ok(await bar2.locator("[data-box=son_girisler] li:not(.current)", { hasText: /^x/ }).count());
    } finally {
      await first.context.close();
      await second.context?.close();
      await second.host?.stop();
    }
  });
});
