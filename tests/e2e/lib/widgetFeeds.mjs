// Fixture providers of the side bar's widgets on loopback: weather and city search (JSON),
// exchange rates (JSON) and news feeds (RSS and Atom), plus addresses that fail in each way a
// provider can (a 500, no answer, an answer too large). `providers()` is the operator setting
// that points orvane-server at them (PUT /widgets/providers on its admin interface); the server
// must run with WIDGETS_ENV to be let reach loopback.
import { createServer } from "node:http";

export const WIDGETS_ENV = { ORVANE_SERVER_WIDGETS_PRIVATE: "1" };

export const FIXTURE = {
  istanbul: { city: "İstanbul", code: 800, night: false, temp: 21.6, min: 17.2, max: 24.4, humidity: 58, wind: 4.2, description: "Açık" },
  izmir: { city: "İzmir", code: 801, night: false, temp: 25.2, min: 19, max: 27, humidity: 47, wind: 2.5, description: "Az bulutlu" },
  cities: [
    { name: "İzmir", lat: 38.4192, lon: 27.1287, country: "TR", countryName: "Türkiye", state: "İzmir" },
    { name: "İzmit", lat: 40.7654, lon: 29.9408, country: "TR", countryName: "Türkiye", state: "Kocaeli" },
  ],
  rates: [
    { code: "USD", name: "ABD Doları", unit: "1 $", rate: 34.5123, buy: 34.4, sell: 34.6 },
    { code: "EUR", name: "Euro", unit: "1 €", rate: 36.0249, buy: 35.9, sell: 36.1 },
    { code: "XAU", name: "Altın", unit: "gram", rate: 2950.45, buy: 2940, sell: 2960 },
    { code: "JPY", name: "Japon Yeni", unit: "1 ¥", rate: 0.2281, buy: 0.227, sell: 0.229 },
  ],
  news: [
    { title: "Köprüde bakım çalışması başladı", link: "https://haber.example/kopru", ago: 5 * 60_000 },
    { title: "Liman yeni rıhtımını açtı", link: "haber.example/liman", ago: 3 * 3_600_000 },
  ],
};

function rss(items) {
  const entries = items
    .map((i) => `<item><title>${i.title}</title><link>${i.link}</link><pubDate>${new Date(Date.now() - i.ago).toUTCString()}</pubDate></item>`)
    .join("");
  return `<?xml version="1.0" encoding="UTF-8"?><rss version="2.0"><channel><title>Yerel gündem</title>${entries}</channel></rss>`;
}

export async function startWidgetFeeds() {
  const hits = [];
  const open = new Set();
  const srv = createServer((req, res) => {
    const u = new URL(req.url, "http://x");
    hits.push(u.pathname + u.search);
    const json = (body) => {
      res.writeHead(200, { "Content-Type": "application/json; charset=utf-8" });
      res.end(JSON.stringify(body));
    };
    switch (u.pathname) {
      case "/weather":
        return json(u.searchParams.get("lat") ? FIXTURE.izmir : FIXTURE.istanbul);
      case "/search": {
        const q = (u.searchParams.get("q") || "").toLocaleLowerCase("tr");
        return json(FIXTURE.cities.filter((c) => c.name.toLocaleLowerCase("tr").startsWith(q)));
      }
      case "/rates":
        return json({ rates: FIXTURE.rates });
      case "/news":
        res.writeHead(200, { "Content-Type": "application/rss+xml; charset=utf-8" });
        return res.end(rss(FIXTURE.news));
      case "/fail":
        res.writeHead(500);
        return res.end("down");
      case "/silent":
        return; // never answers; the server's time limit ends the wait
      case "/huge":
        res.writeHead(200, { "Content-Type": "application/json" });
        return res.end(`{"rates":[${'{"code":"USD","rate":1},'.repeat(200000)}{"code":"EUR","rate":1}]}`);
      default:
        res.writeHead(404);
        res.end();
    }
  });
  srv.on("connection", (s) => {
    open.add(s);
    s.on("close", () => open.delete(s));
  });
  await new Promise((r) => srv.listen(0, "127.0.0.1", r));
  const url = `http://127.0.0.1:${srv.address().port}`;
  return {
    url,
    hits,
    /** The operator setting: every provider working, or with `broken` paths in their place. */
    providers(broken = {}) {
      const at = (name, path) => `${url}${broken[name] ?? path}`;
      return {
        timeoutMs: 1500,
        weather: { url: at("weather", "/weather?lat={lat}&lon={lon}&city={city}&units={units}"), searchUrl: at("search", "/search?q={q}"), defaultCity: "İstanbul" },
        fx: { url: at("fx", "/rates"), defaultCodes: ["USD", "EUR", "XAU", "JPY"] },
        news: { sources: [{ id: "gundem", name: "Gündem", url: at("news", "/news") }] },
      };
    },
    stop() {
      for (const s of open) s.destroy();
      return new Promise((r) => srv.close(r));
    },
  };
}
