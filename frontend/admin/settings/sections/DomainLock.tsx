// Domain security: the administrator's access lock for the domain's addresses
// (networks or countries, exempt addresses), with the self-lock guard, a
// preview of what saving would cut and the history of changes.

import { useEffect, useMemo, useState } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { errorText, request } from "../../../core/api";
import { currentLanguage, t, useLanguage } from "../../../core/i18n";
import { FormDialog, Spinner, toast } from "../../../core/ui";
import { AddField, Card, Choice, Lead, Row, Switch } from "../controls";
import {
  canSave,
  locksOutAdmin,
  networkContains,
  parseExempt,
  parseNetwork,
  sameRules,
  searchCountries,
  type LockRules,
} from "../domainLockModel";
import { domainLockQuery, type DomainLock as LockAnswer } from "../domainLockQuery";
import type { SectionProps } from "../sections";

function rulesOf(d: LockAnswer): LockRules {
  return {
    enabled: !!d.enabled,
    mode: d.mode === "country" ? "country" : "ip",
    countryMode: d.countryMode === "deny" ? "deny" : "allow",
    countries: d.countries ?? [],
    ips: d.ips ?? [],
    exempt: d.exempt ?? [],
  };
}

function useCountryName(): (code: string) => string {
  const lang = useLanguage();
  return useMemo(() => {
    let names: Intl.DisplayNames | null = null;
    try {
      names = new Intl.DisplayNames([lang], { type: "region" });
    } catch {
      names = null;
    }
    return (code: string) => names?.of(code) ?? code;
  }, [lang]);
}

function stamp(ms: number): string {
  return new Intl.DateTimeFormat(currentLanguage(), { dateStyle: "medium", timeStyle: "short" }).format(new Date(ms));
}

function Editor({ accountId, data }: { accountId: string; data: LockAnswer }) {
  const qc = useQueryClient();
  const stored = useMemo(() => rulesOf(data), [data]);
  const [r, setR] = useState<LockRules>(stored);
  const [netText, setNetText] = useState("");
  const [exText, setExText] = useState("");
  const [countryText, setCountryText] = useState("");
  const [preview, setPreview] = useState<{ sessions: number; addresses: number } | null>(null);
  const [asking, setAsking] = useState(false);
  const [password, setPassword] = useState("");
  const [saving, setSaving] = useState(false);
  const nameOf = useCountryName();
  const limits = data.limits ?? { minCidr: 16, ips: 50, exempt: 50, countries: 250 };
  const ip = data.currentIp ?? "";
  const country = data.currentCountry ?? null;
  const domain = data.domain;
  const dirty = !sameRules(r, stored);
  const guard = locksOutAdmin(r, data.admin, ip, country);
  const geo = data.geoAvailable !== false;
  const ipListed = r.ips.some((n) => networkContains(n, ip));
  const set = (patch: Partial<LockRules>) => setR((x) => ({ ...x, ...patch }));

  useEffect(() => setR(stored), [stored]);
  useEffect(() => {
    if (!dirty) {
      setPreview(null);
      return;
    }
    let live = true;
    const h = setTimeout(() => {
      request<{ sessions: number; addresses: number }>("POST", `/v1/accounts/${encodeURIComponent(accountId)}/domain-lock/preview`, r)
        .then((p) => live && setPreview(p))
        .catch(() => live && setPreview(null));
    }, 500);
    return () => {
      live = false;
      clearTimeout(h);
    };
  }, [r, dirty, accountId]);

  const addNetwork = (text: string) => {
    const p = parseNetwork(text, limits.minCidr);
    if ("error" in p) return toast.error(t(p.error, { min: limits.minCidr }));
    if (!r.ips.includes(p.value)) set({ ips: [...r.ips, p.value] });
    setNetText("");
  };
  const addExempt = () => {
    const p = parseExempt(exText, domain);
    if ("error" in p) return toast.error(t(p.error, { domain }));
    if (!r.exempt.includes(p.value)) set({ exempt: [...r.exempt, p.value] });
    setExText("");
  };
  const matches = searchCountries(countryText, (data.countryCodes ?? []).filter((c) => !r.countries.includes(c)), nameOf);
  const addCountry = (c: string) => {
    set({ countries: [...r.countries, c] });
    setCountryText("");
  };

  const save = async () => {
    setSaving(true);
    try {
      const next = await request<LockAnswer>("PUT", `/v1/accounts/${encodeURIComponent(accountId)}/domain-lock`, { ...r, password }, { timeoutMs: 60000 });
      qc.setQueryData(domainLockQuery(accountId).queryKey, next);
      toast.ok(next.enabled ? t("Erişim kilidi kaydedildi") : t("Erişim kilidi kapatıldı"));
      setAsking(false);
      setPassword("");
    } catch (e) {
      toast.error(errorText(e));
    } finally {
      setSaving(false);
    }
  };

  const hint = !r.enabled
    ? t("Kapalı: her yerden girilebilir")
    : r.mode === "ip"
      ? t("Açık: listede olmayan ağlardan bu alan adına girilemez")
      : t("Açık: izin verilmeyen ülkelerden bu alan adına girilemez");
  const countryState = !country ? t("Ülke belirlenemedi") : (r.countryMode === "allow" ? r.countries.includes(country) : !r.countries.includes(country)) ? t("İzinli") : t("İzinli değil");

  return (
    <>
      <Card title={t("Erişim kilidi")}>
        <Row label={t("Erişimi sınırla")} hint={hint}>
          <Switch label={t("Erişim kilidi")} checked={r.enabled} onChange={(v) => set({ enabled: v })} />
        </Row>
        <Row label={t("Sınırlama türü")}>
          <Choice label={t("Sınırlama türü")} value={r.mode} onChange={(v) => set({ mode: v })} options={[{ value: "ip", label: t("Belirli ağlar (IP)") }, { value: "country", label: t("Ülkeye göre") }]} />
        </Row>
        <Row label={t("Şu anki IP adresiniz")}>
          <span>
            <code>{ip}</code> · {ipListed ? t("Listede") : t("Listede değil")}
          </span>
        </Row>
        {r.mode === "country" && (
          <Row label={t("Bağlandığınız ülke")}>
            <span>
              {country ? `${nameOf(country)} (${country}) · ` : ""}
              {countryState}
            </span>
          </Row>
        )}
      </Card>

      {r.mode === "country" && (
        <Card title={t("Ülkeler")}>
          {!geo && <p className="settings-warning">{t("Ülke verisi şu an yüklenemedi; ülke kuralı kaydedilemez. Biraz sonra tekrar deneyin.")}</p>}
          <Row label={t("Ülke kuralı")}>
            <Choice label={t("Ülke kuralı")} value={r.countryMode} onChange={(v) => set({ countryMode: v })} options={[{ value: "allow", label: t("Yalnız bu ülkelerden girilsin") }, { value: "deny", label: t("Bu ülkelerden girilmesin") }]} />
          </Row>
          <div className="settings-chips">
            {r.countries.map((c) => (
              <span className="settings-chip" key={c}>
                {nameOf(c)}
                <button type="button" aria-label={t("Kaldır")} onClick={() => set({ countries: r.countries.filter((x) => x !== c) })}>
                  ×
                </button>
              </span>
            ))}
            {!(r.countryMode === "allow" && r.countries.length === 1 && r.countries[0] === "TR") && (
              <button type="button" onClick={() => set({ countryMode: "allow", countries: ["TR"] })}>
                {t("Yalnız Türkiye")}
              </button>
            )}
          </div>
          <input
            aria-label={t("Ülke adı yazın (ör. Almanya)")}
            placeholder={t("Ülke adı yazın (ör. Almanya)")}
            disabled={r.countries.length >= (limits.countries ?? 250)}
            value={countryText}
            onChange={(e) => setCountryText(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "Enter" && matches[0]) {
                e.preventDefault();
                addCountry(matches[0]);
              }
            }}
          />
          {countryText.trim() && (
            <ul className="settings-suggest">
              {matches.length ? (
                matches.map((c) => (
                  <li key={c}>
                    <button type="button" onClick={() => addCountry(c)}>
                      {nameOf(c)} ({c})
                    </button>
                  </li>
                ))
              ) : (
                <li className="muted">{t("Eşleşen ülke yok")}</li>
              )}
            </ul>
          )}
        </Card>
      )}

      <Card title={r.mode === "country" ? t("Her zaman izinli ağlar (isteğe bağlı)") : t("İzinli ağlar")}>
        <p className="settings-row-hint">{t("En çok {n}.", { n: limits.ips })}</p>
        {r.ips.map((n) => (
          <Row key={n} label={n} hint={networkContains(n, ip) ? t("Şu an bağlı olduğunuz ağ") : undefined}>
            <button type="button" onClick={() => set({ ips: r.ips.filter((x) => x !== n) })}>
              {t("Kaldır")}
            </button>
          </Row>
        ))}
        <AddField label={t("Ağ")} placeholder="185.8.32.0/24" value={netText} onChange={setNetText} onAdd={() => addNetwork(netText)} disabled={r.ips.length >= limits.ips}>
          {!ipListed && ip && (
            <button type="button" onClick={() => addNetwork(ip)}>
              {t("Şu anki IP adresimi ekle ({ip})", { ip })}
            </button>
          )}
        </AddField>
      </Card>

      <Card title={t("Muaf adresler")}>
        <p className="settings-row-hint">{t("En çok {n}.", { n: limits.exempt })}</p>
        {r.exempt.map((a) => (
          <Row key={a} label={a} hint={a === data.admin ? t("Yönetici hesabı") : undefined}>
            <button type="button" onClick={() => set({ exempt: r.exempt.filter((x) => x !== a) })}>
              {t("Kaldır")}
            </button>
          </Row>
        ))}
        <AddField label={t("Muaf adres")} placeholder={`ad@${domain}`} value={exText} onChange={setExText} onAdd={addExempt} disabled={r.exempt.length >= limits.exempt} />
      </Card>

      {guard && (
        <p className="settings-warning" role="alert">
          {r.mode === "ip"
            ? t("Kaydederseniz kendi erişiminiz kesilir: şu anki IP adresiniz listede değil ve yönetici hesabı muaf değil.")
            : t("Kaydederseniz kendi erişiminiz kesilir: bağlandığınız ülke izinli değil, ağınız listede yok ve yönetici hesabı muaf değil.")}
        </p>
      )}
      {dirty && preview && (
        <p className="settings-preview" data-testid="lock-preview">
          {preview.sessions === 0
            ? t("Son 30 günde görülen hiçbir oturum kesilmeyecek.")
            : r.mode === "ip"
              ? t("Kaydederseniz son 30 günde listede olmayan ağlardan bağlanan {addresses} adresin {sessions} oturumu kesilir.", preview)
              : t("Kaydederseniz son 30 günde izin verilmeyen ülkelerden bağlanan {addresses} adresin {sessions} oturumu kesilir.", preview)}
          {JSON.stringify(r.exempt) !== JSON.stringify(stored.exempt) ? t(" Muaf listesindeki değişiklik bu sayıya kaydettikten sonra yansır.") : ""}
        </p>
      )}
      <div className="settings-actions">
        <button type="button" disabled={!dirty} onClick={() => setR(stored)}>
          {t("Vazgeç")}
        </button>
        <button type="button" className="primary" disabled={!canSave(r, stored, guard, geo)} onClick={() => setAsking(true)}>
          {t("Kaydet")}
        </button>
        {data.updatedAt ? <span className="muted">{t("Son değişiklik: {date} · {updatedBy}", { date: stamp(data.updatedAt), updatedBy: data.updatedBy ?? "" })}</span> : null}
      </div>

      {asking && (
        <FormDialog
          title={t("Erişim kilidini kaydet")}
          submitLabel={saving ? t("Kaydediliyor…") : t("Kaydet")}
          canSubmit={password !== "" && !saving}
          onClose={() => (setAsking(false), setPassword(""))}
          onSubmit={() => void save()}
        >
          <p>{t("Devam etmek için {email} şifrenizi yazın.", { email: data.admin })}</p>
          <input type="password" aria-label={t("Şifre")} autoFocus value={password} onChange={(e) => setPassword(e.target.value)} />
        </FormDialog>
      )}

      {(data.history ?? []).length > 0 && (
      <Card title={t("Değişiklik geçmişi")}>
        {(data.history ?? []).map((h, i) => {
          const list = h.countries.map(nameOf).join(", ");
          const head = !h.enabled
            ? t("Kapalı")
            : h.mode === "country"
              ? h.countryMode === "deny"
                ? t("Açık · hariç: {list} · {ips} ağ · {exempt} muaf", { list, ips: h.ips, exempt: h.exempt })
                : t("Açık · yalnız: {list} · {ips} ağ · {exempt} muaf", { list, ips: h.ips, exempt: h.exempt })
              : t("Açık · {ips} ağ · {exempt} muaf", { ips: h.ips, exempt: h.exempt });
          const actor = h.actor === "destek" ? t("Orvane destek") : h.actor;
          return <Row key={i} label={head} hint={[stamp(h.at), actor, h.ip].filter(Boolean).join(" · ")}>{null}</Row>;
        })}
      </Card>
      )}
    </>
  );
}

export default function DomainLock({ accountId }: SectionProps) {
  useLanguage();
  const q = useQuery(domainLockQuery(accountId));
  if (q.isError) return <p className="settings-error">{errorText(q.error)}</p>;
  const d = q.data;
  if (!d) return <Spinner />;
  if (!d.isAdmin) return <Lead>{t("Bu sayfa yalnız alan adı yöneticisi içindir.")}</Lead>;
  return (
    <>
      <Lead>
        <strong>@{d.domain}</strong> {t("adresleriyle bu programa ve kardeş uygulamalara hangi ağlardan ya da ülkelerden girilebileceğini sınırlayın.")}{" "}
        {t("Bu sayfayı yalnız yönetici hesabı ({admin}) görür.", { admin: d.admin })}
      </Lead>
      {d.platform ? (
        <Card title={t("Platform tarafından korunuyor")}>
          <Row label={t("İzinli ağlar")}>{(d.ips ?? []).join(", ")}</Row>
          {(d.exempt ?? []).length > 0 && <Row label={t("Muaf adresler")}>{(d.exempt ?? []).join(", ")}</Row>}
          <Row label={t("Şu anki IP adresiniz")}>{d.currentIp}</Row>
        </Card>
      ) : !d.available ? (
        <p>{t("Bu özellik şu an kullanılamıyor.")}</p>
      ) : (
        <Editor accountId={accountId} data={d} />
      )}
    </>
  );
}
