// The signature builder: a live preview and one tab per part of the
// signature (designs, the grid, name and title, contact rows, social
// accounts, logo, font and colours, footer note, export and import).

import { useEffect, useState, type ReactNode } from "react";
import { t } from "../../../../core/i18n";
import { toast } from "../../../../core/ui";
import { signatureKit as kit } from "../../../../compose";
import { Choice, Select, Switch } from "../../controls";
import { GridEditor } from "./GridEditor";
import { uploadSignatureImage } from "./images";

type Builder = kit.Builder;

const TABS = ["Şablonlar", "Tasarım düzenleyici", "Ad ve unvan", "İletişim", "Sosyal medya", "Logo", "Yazı ve renk", "Alt not", "Dışa aktar", "İçe aktar"] as const;
type Tab = (typeof TABS)[number];

/** Sample values where the user's fields are empty, for the design gallery. */
function withSamples(b: Builder): Builder {
  const s = { ...b };
  if (!s.name.trim()) s.name = "Ayşe Yılmaz";
  if (!s.title.trim()) s.title = "Satış Müdürü";
  if (!s.company.trim()) s.company = "Örnek A.Ş.";
  const rows = s.details.filter((d) => d.value.trim());
  const extra = [
    { kind: "phone", label: "Tel", value: "+90 212 555 00 00" },
    { kind: "email", label: "E-posta", value: "ayse@ornek.example" },
    { kind: "web", label: "Web", value: "ornek.example" },
  ];
  s.details = rows.length >= 3 ? rows : [...rows, ...extra.slice(rows.length)];
  if (!s.social.length) s.social = [{ net: "linkedin", url: "ornek" }, { net: "instagram", url: "ornek" }, { net: "x", url: "ornek" }];
  if (!s.logoUrl) s.logoUrl = SAMPLE_LOGO;
  return s;
}

// The gallery's stand-in logo is drawn in place: nothing is fetched for it.
const SAMPLE_LOGO = "https://logo.invalid/ornek.png";
const SAMPLE_LOGO_DATA =
  "data:image/svg+xml;base64," +
  btoa('<svg xmlns="http://www.w3.org/2000/svg" width="120" height="48"><rect width="120" height="48" rx="8" fill="#CBD5E1"/><text x="60" y="30" font-family="Arial" font-size="16" text-anchor="middle" fill="#475569">LOGO</text></svg>');
const galleryHtml = (b: Builder, iconBase: string) => kit.builderHtml(b, { iconBase }).split(SAMPLE_LOGO).join(SAMPLE_LOGO_DATA);

function ColourInput({ value, onChange, label }: { value: string; onChange: (v: string) => void; label: string }) {
  const valid = /^#([0-9a-f]{3}|[0-9a-f]{6})$/i.test(value);
  return (
    <span className="colour-input">
      <input type="color" aria-label={label} value={valid && value.length === 7 ? value : "#000000"} onChange={(e) => onChange(e.target.value.toUpperCase())} />
      <input aria-label={label} maxLength={7} size={8} value={value} onChange={(e) => onChange(e.target.value)} />
    </span>
  );
}

function Field({ label, children }: { label: string; children: ReactNode }) {
  return (
    <label className="field">
      <span>{label}</span>
      {children}
    </label>
  );
}

export function BuilderEditor({
  value,
  onChange,
  iconBase,
  accountId,
  onImport,
}: {
  value: Builder;
  onChange: (b: Builder) => void;
  iconBase: string;
  accountId: string;
  /** Free-form signatures are allowed: the import tab hands the imported HTML over. */
  onImport?: () => void;
}) {
  const b = value;
  const [tab, setTab] = useState<Tab>("Şablonlar");
  const [preview, setPreview] = useState(() => kit.builderHtml(b, { iconBase }));
  useEffect(() => {
    const timer = setTimeout(() => setPreview(kit.builderHtml(b, { iconBase })), 200);
    return () => clearTimeout(timer);
  }, [b, iconBase]);
  const set = (patch: Partial<Builder>) => onChange({ ...b, ...patch });
  const tabs = TABS.filter((x) => (x === "Tasarım düzenleyici" ? !!b.grid : x === "İçe aktar" ? !!onImport : true));

  const styleControls = (key: "nameStyle" | "titleStyle" | "companyStyle", label: string) => {
    const st = b[key];
    const put = (p: Partial<kit.TextStyle>) => set({ [key]: { ...st, ...p } } as Partial<Builder>);
    return (
      <div className="builder-list-row">
        <span>{label}</span>
        <button type="button" aria-pressed={!!st.bold} className={st.bold ? "on" : ""} onClick={() => put({ bold: !st.bold })}>
          B
        </button>
        <button type="button" aria-pressed={!!st.italic} className={st.italic ? "on" : ""} onClick={() => put({ italic: !st.italic })}>
          I
        </button>
        <button type="button" aria-pressed={!!st.underline} className={st.underline ? "on" : ""} onClick={() => put({ underline: !st.underline })}>
          U
        </button>
        <Select label={t("Hiza")} value={st.align ?? "left"} onChange={(v) => put({ align: v })} options={[{ value: "left", label: t("Sola") }, { value: "center", label: t("Ortaya") }, { value: "right", label: t("Sağa") }]} />
        <Select label={t("Boyut")} value={st.size ?? "m"} onChange={(v) => put({ size: v })} options={[{ value: "s", label: t("Küçük") }, { value: "m", label: t("Orta") }, { value: "l", label: t("Büyük") }, { value: "xl", label: t("Çok büyük") }]} />
        <ColourInput label={t("Renk")} value={st.color ?? ""} onChange={(v) => put({ color: v })} />
      </div>
    );
  };

  const moveIn = <T,>(list: T[], i: number, by: number): T[] => {
    const next = [...list];
    [next[i], next[i + by]] = [next[i + by], next[i]];
    return next;
  };

  let body: ReactNode = null;
  if (tab === "Şablonlar") {
    const sample = withSamples(b);
    body = (
      <>
        <div className="builder-grid">
          {kit.DESIGN_KEYS.map((key) => (
            <button type="button" key={key} className={`builder-design${b.template === key ? " on" : ""}`} aria-pressed={b.template === key} onClick={() => onChange(kit.applyDesign(b, key))}>
              <strong>{t(kit.designLabel(key))}</strong>
              <kit.SignatureFrame html={galleryHtml(kit.applyDesign(sample, key), iconBase)} label={t(kit.designLabel(key))} height={110} zoom={0.56} />
            </button>
          ))}
        </div>
        {!b.grid && (
          <div className="builder-list-row">
            <span>{t("Ayırıcı çizgi")}</span>
            <Switch label={t("Ayırıcı çizgi")} checked={b.divider} onChange={(v) => set({ divider: v })} />
          </div>
        )}
        <div className="builder-list-row">
          <span>{t("Vurgu rengi")}</span>
          <ColourInput label={t("Vurgu rengi")} value={b.accent} onChange={(v) => set({ accent: v })} />
        </div>
      </>
    );
  } else if (tab === "Tasarım düzenleyici" && b.grid) {
    body = <GridEditor grid={b.grid} onChange={(grid) => set({ grid, template: null })} />;
  } else if (tab === "Ad ve unvan") {
    body = (
      <>
        <div className="builder-fields">
          <Field label={t("Ad soyad")}>
            <input maxLength={120} value={b.name} onChange={(e) => set({ name: e.target.value })} />
          </Field>
          <Field label={t("Unvan")}>
            <input maxLength={120} value={b.title} onChange={(e) => set({ title: e.target.value })} />
          </Field>
          <Field label={t("Şirket")}>
            <input maxLength={160} value={b.company} onChange={(e) => set({ company: e.target.value })} />
          </Field>
        </div>
        {styleControls("nameStyle", t("Ad soyad"))}
        {styleControls("titleStyle", t("Unvan"))}
        {styleControls("companyStyle", t("Şirket"))}
        {b.grid ? (
          <>
            <div className="builder-list-row">
              <span>{t("Unvan, addan sonra aynı satırda")}</span>
              <Switch label={t("Unvan, addan sonra aynı satırda")} checked={!!b.nameStyle.inline && !!b.titleStyle.inline} onChange={(v) => set({ nameStyle: { ...b.nameStyle, inline: v }, titleStyle: { ...b.titleStyle, inline: v || !!b.companyStyle.inline } })} />
              <input aria-label={t("Ayırıcı")} maxLength={5} size={5} value={b.nameSep} onChange={(e) => set({ nameSep: e.target.value })} />
            </div>
            <div className="builder-list-row">
              <span>{t("Şirket, unvandan sonra aynı satırda")}</span>
              <Switch label={t("Şirket, unvandan sonra aynı satırda")} checked={!!b.titleStyle.inline && !!b.companyStyle.inline} onChange={(v) => set({ companyStyle: { ...b.companyStyle, inline: v }, titleStyle: { ...b.titleStyle, inline: v || !!b.nameStyle.inline } })} />
              <input aria-label={t("Ayırıcı")} maxLength={5} size={5} value={b.titleSep} onChange={(e) => set({ titleSep: e.target.value })} />
            </div>
          </>
        ) : (
          <div className="builder-list-row">
            <Choice label={t("Başlık düzeni")} value={b.header} onChange={(v) => set({ header: v })} options={[{ value: "lines", label: t("Alt alta") }, { value: "inline", label: t("Tek satırda") }]} />
            {b.header === "inline" && <input aria-label={t("Ayırıcı")} maxLength={5} size={5} value={b.headerSep} onChange={(e) => set({ headerSep: e.target.value })} />}
          </div>
        )}
      </>
    );
  } else if (tab === "İletişim") {
    const rows = b.details;
    const put = (i: number, p: Partial<kit.Detail>) => set({ details: rows.map((r, j) => (j === i ? { ...r, ...p } : r)) });
    body = (
      <>
        {rows.map((r, i) => (
          <div className="builder-list-row" key={i}>
            <Select
              label={t("Tür")}
              value={r.kind}
              onChange={(kind) => put(i, { kind, ...(r.label.trim() ? {} : { label: kit.DETAIL_KINDS.find((k) => k.kind === kind)?.defaultLabel ?? "" }) })}
              options={kit.DETAIL_KINDS.map((k) => ({ value: k.kind, label: t(k.label) }))}
            />
            <input aria-label={t("Etiket")} maxLength={40} size={8} value={r.label} onChange={(e) => put(i, { label: e.target.value })} />
            <input aria-label={t("Değer")} maxLength={300} value={r.value} onChange={(e) => put(i, { value: e.target.value })} />
            <button type="button" aria-label={t("Yukarı taşı")} disabled={i === 0} onClick={() => set({ details: moveIn(rows, i, -1) })}>
              ↑
            </button>
            <button type="button" aria-label={t("Aşağı taşı")} disabled={i === rows.length - 1} onClick={() => set({ details: moveIn(rows, i, 1) })}>
              ↓
            </button>
            <button type="button" aria-label={t("Kaldır")} onClick={() => set({ details: rows.filter((_, j) => j !== i) })}>
              ×
            </button>
          </div>
        ))}
        <button type="button" disabled={rows.length >= 12} onClick={() => set({ details: [...rows, { kind: "phone", label: "Tel", value: "" }] })}>
          {t("Satır ekle")}
        </button>
        <div className="builder-list-row">
          <Choice label={t("Düzen")} value={b.detailLayout} onChange={(v) => set({ detailLayout: v })} options={[{ value: "column", label: t("Alt alta") }, { value: "row", label: t("Yan yana") }]} />
          {b.detailLayout === "row" && <input aria-label={t("Ayırıcı")} maxLength={5} size={5} value={b.detailSep} onChange={(e) => set({ detailSep: e.target.value })} />}
        </div>
        <div className="builder-list-row">
          <span>{t("Değer biçimi")}</span>
          {(["bold", "italic", "underline"] as const).map((k) => (
            <button key={k} type="button" aria-pressed={!!b.valueStyle?.[k]} className={b.valueStyle?.[k] ? "on" : ""} onClick={() => set({ valueStyle: { ...(b.valueStyle ?? {}), [k]: !b.valueStyle?.[k] } })}>
              {k === "bold" ? "B" : k === "italic" ? "I" : "U"}
            </button>
          ))}
        </div>
        <div className="builder-list-row">
          <span>{t("Etiketler")}</span>
          <Switch label={t("Etiketler")} checked={b.showLabels} onChange={(v) => set({ showLabels: v })} />
          <button type="button" aria-pressed={b.labelBold} className={b.labelBold ? "on" : ""} onClick={() => set({ labelBold: !b.labelBold })}>
            B
          </button>
          <button type="button" aria-pressed={b.labelItalic} className={b.labelItalic ? "on" : ""} onClick={() => set({ labelItalic: !b.labelItalic })}>
            I
          </button>
          <button type="button" aria-pressed={b.labelUnderline} className={b.labelUnderline ? "on" : ""} onClick={() => set({ labelUnderline: !b.labelUnderline })}>
            U
          </button>
          <ColourInput label={t("Etiket rengi")} value={b.labelColor} onChange={(v) => set({ labelColor: v })} />
        </div>
      </>
    );
  } else if (tab === "Sosyal medya") {
    const list = b.social;
    const put = (i: number, p: Partial<kit.Social>) => set({ social: list.map((r, j) => (j === i ? { ...r, ...p } : r)) });
    const nextNet = kit.NETWORKS.find((n) => !list.some((s) => s.net === n.net))?.net ?? "linkedin";
    body = (
      <>
        {list.map((s, i) => (
          <div className="builder-list-row" key={i}>
            <Select label={t("Ağ")} value={s.net} onChange={(net) => put(i, { net })} options={kit.NETWORKS.map((n) => ({ value: n.net, label: n.label }))} />
            <input aria-label={t("Kullanıcı adı ya da tam adres")} placeholder={t("Kullanıcı adı ya da tam adres")} maxLength={300} value={s.url} onChange={(e) => put(i, { url: e.target.value })} />
            <button type="button" aria-label={t("Yukarı taşı")} disabled={i === 0} onClick={() => set({ social: moveIn(list, i, -1) })}>
              ↑
            </button>
            <button type="button" aria-label={t("Aşağı taşı")} disabled={i === list.length - 1} onClick={() => set({ social: moveIn(list, i, 1) })}>
              ↓
            </button>
            <button type="button" aria-label={t("Kaldır")} onClick={() => set({ social: list.filter((_, j) => j !== i) })}>
              ×
            </button>
          </div>
        ))}
        <button type="button" disabled={list.length >= 10} onClick={() => set({ social: [...list, { net: nextNet, url: "" }] })}>
          {t("Hesap ekle")}
        </button>
        <div className="chips" role="radiogroup" aria-label={t("Simge biçimi")}>
          {kit.ICON_STYLES.map((s) => (
            <button type="button" role="radio" key={s.key} aria-checked={b.iconStyle === s.key} className={b.iconStyle === s.key ? "on" : ""} onClick={() => set({ iconStyle: s.key })}>
              {iconBase && <img src={`${iconBase}/${s.key}/linkedin.png`} alt="" width={16} height={16} />} {t(s.label)}
            </button>
          ))}
        </div>
        <div className="builder-list-row">
          <Choice
            label={t("Simge boyutu")}
            value={b.iconSize}
            onChange={(v) => set({ iconSize: v })}
            options={[
              { value: 16, label: t("Küçük") },
              { value: 20, label: t("Orta") },
              { value: 24, label: t("Büyük") },
              { value: 32, label: t("Çok büyük") },
            ]}
          />
        </div>
        {b.grid && (
          <div className="builder-list-row">
            <Choice label={t("Düzen")} value={b.socialLayout} onChange={(v) => set({ socialLayout: v })} options={[{ value: "row", label: t("Yan yana") }, { value: "column", label: t("Alt alta") }]} />
            <Choice label={t("Hiza")} value={b.socialAlign} onChange={(v) => set({ socialAlign: v })} options={[{ value: "left", label: t("Sola") }, { value: "center", label: t("Ortaya") }, { value: "right", label: t("Sağa") }]} />
          </div>
        )}
        <div className="builder-list-row">
          <span>{t("Düz metin sürümünde göster")}</span>
          <Switch label={t("Düz metin sürümünde göster")} checked={b.plainSocial} onChange={(v) => set({ plainSocial: v })} />
        </div>
        {!b.grid && (b.layout === "logo-left" || b.layout === "logo-right") && (
          <Choice label={t("Simgelerin yeri")} value={b.socialPos} onChange={(v) => set({ socialPos: v })} options={[{ value: "text", label: t("Bilgilerin altında") }, { value: "logo", label: t("Logonun altında") }]} />
        )}
      </>
    );
  } else if (tab === "Logo") {
    body = (
      <>
        <div className="builder-list-row">
          <label className="button">
            {t("Logo yükle")}
            <input
              type="file"
              hidden
              accept="image/png,image/jpeg,image/gif"
              onChange={(e) => {
                const f = e.target.files?.[0];
                e.target.value = "";
                if (f)
                  void uploadSignatureImage(accountId, f).then((url) => {
                    if (!url) return;
                    set({ logoUrl: url });
                    toast.ok(t("Logo yüklendi"));
                  });
              }}
            />
          </label>
          {b.logoUrl && (
            <button type="button" onClick={() => set({ logoUrl: "" })}>
              {t("Logoyu kaldır")}
            </button>
          )}
        </div>
        <Field label={t("Genişlik: {n} px", { n: b.logoWidth })}>
          <input type="range" min={40} max={400} step={5} value={b.logoWidth} onChange={(e) => set({ logoWidth: Number(e.target.value) })} />
        </Field>
        <Field label={t("Alternatif metin")}>
          <input maxLength={120} value={b.logoAlt} onChange={(e) => set({ logoAlt: e.target.value })} />
        </Field>
        <Field label={t("Tıklanınca açılacak adres")}>
          <input maxLength={300} value={b.logoLink} onChange={(e) => set({ logoLink: e.target.value })} />
        </Field>
      </>
    );
  } else if (tab === "Yazı ve renk") {
    body = (
      <div className="builder-fields">
        <Field label={t("Yazı tipi")}>
          <Select label={t("Yazı tipi")} value={b.font} onChange={(v) => set({ font: v })} options={Object.entries(kit.FONTS).map(([k, v]) => ({ value: k, label: v.split(",")[0].replace(/'/g, "") }))} />
        </Field>
        <Field label={t("Yazı boyutu")}>
          <Select label={t("Yazı boyutu")} value={b.fontSize} onChange={(v) => set({ fontSize: v })} options={[{ value: "s", label: t("Küçük") }, { value: "m", label: t("Orta") }, { value: "l", label: t("Büyük") }]} />
        </Field>
        <Field label={t("Metin rengi")}>
          <ColourInput label={t("Metin rengi")} value={b.textColor} onChange={(v) => set({ textColor: v })} />
        </Field>
        <Field label={t("Bağlantı rengi")}>
          <ColourInput label={t("Bağlantı rengi")} value={b.linkColor} onChange={(v) => set({ linkColor: v })} />
        </Field>
      </div>
    );
  } else if (tab === "Alt not") {
    body = (
      <>
        <Field label={t("Alt not")}>
          <textarea maxLength={2000} rows={4} value={b.disclaimer} onChange={(e) => set({ disclaimer: e.target.value })} />
        </Field>
        <div className="builder-list-row">
          <Choice label={t("Boyut")} value={b.disclaimerSize} onChange={(v) => set({ disclaimerSize: v })} options={[{ value: "xs", label: t("Çok küçük") }, { value: "s", label: t("Küçük") }, { value: "m", label: t("Normal") }]} />
          <ColourInput label={t("Renk")} value={b.disclaimerColor} onChange={(v) => set({ disclaimerColor: v })} />
        </div>
        <div className="builder-list-row">
          <span>{t("Düz metin sürümünde göster")}</span>
          <Switch label={t("Düz metin sürümünde göster")} checked={b.plainDisclaimer} onChange={(v) => set({ plainDisclaimer: v })} />
        </div>
      </>
    );
  } else if (tab === "Dışa aktar") {
    const copy = (text: string, done: string) =>
      navigator.clipboard.writeText(text).then(
        () => toast.ok(t(done)),
        () => toast.error(t("Kopyalanamadı")),
      );
    const html = kit.builderHtml(b, { iconBase });
    body = (
      <>
        <textarea readOnly rows={6} value={html} aria-label={t("HTML kodu")} style={{ width: "100%" }} />
        <div className="builder-list-row">
          <button type="button" onClick={() => void copy(html, "HTML kodu kopyalandı")}>
            {t("HTML kodunu kopyala")}
          </button>
          <button type="button" onClick={() => void copy(kit.builderText(b), "Düz metin kopyalandı")}>
            {t("Düz metni kopyala")}
          </button>
        </div>
      </>
    );
  } else if (tab === "İçe aktar" && onImport) {
    body = (
      <button type="button" onClick={onImport}>
        {t("İmzayı içe aktar")}
      </button>
    );
  }

  return (
    <div className="builder-editor">
      {preview ? <kit.SignatureFrame html={preview} label={t("İmza önizlemesi")} height={200} /> : <p className="settings-lead">{t("Ad ve bilgilerinizi yazınca imza burada görünür.")}</p>}
      <div className="builder-tabs" role="tablist">
        {tabs.map((x) => (
          <button type="button" role="tab" key={x} aria-selected={tab === x} className={tab === x ? "on" : ""} onClick={() => setTab(x)}>
            {t(x)}
          </button>
        ))}
      </div>
      <div role="tabpanel" aria-label={t(tab)}>
        {body}
      </div>
    </div>
  );
}
