// The source dialog: the raw source of a message (its first 2 MB) with an
// analysis of its authentication results, summary, delivery path and spam score.

import { useEffect, useMemo, useRef, useState } from "react";
import { errorText, get, queryString } from "../core/api";
import { formatDate, formatTime } from "../core/datetime";
import { saveMailFile } from "../core/files";
import { t } from "../core/i18n";
import { toast } from "../core/ui";
import { showSaved } from "./Attachments";
import { showDialog } from "./dialogHost";
import { copyLabelled } from "./links";
import { emlFileName } from "./paneModel";
import { accPath } from "./queries";
import { analyseSource, authWord, delayParts, hopHost, type AuthResult } from "./sourceAnalysis";
import "./delivery.css";

export async function showSource(account: string, folder: string, uid: number, subject: string): Promise<void> {
  let answer: { source?: unknown; truncated?: unknown };
  try {
    answer = await get(`${accPath(account)}/raw${queryString({ folder, uid, json: 1 })}`, { timeoutMs: 60000 });
  } catch (e) {
    toast.error(errorText(e));
    return;
  }
  const source = typeof answer?.source === "string" ? answer.source : "";
  await showDialog<void>(
    (close) => <SourceDialog source={source} truncated={answer.truncated === true} close={() => close()} save={() => void saveEml(account, folder, uid, subject)} />,
    undefined,
  );
}

async function saveEml(account: string, folder: string, uid: number, subject: string) {
  const filename = emlFileName(subject);
  try {
    showSaved(await saveMailFile(account, folder, uid, "eml", filename), filename);
  } catch (e) {
    toast.error(String(e));
  }
}

const delayText = (s: number) => {
  const p = delayParts(s);
  return "h" in p ? t("{h} sa {m} dk", { h: p.h, m: p.m }) : p.unit === "sn" ? t("{n} sn", { n: p.n }) : t("{n} dk", { n: p.n });
};
const when = (ms: number) => `${formatDate(new Date(ms))} ${formatTime(new Date(ms))}`;

function AuthCard({ name, r, tip }: { name: string; r: AuthResult | null; tip: string }) {
  return (
    <div title={tip} data-auth={name}>
      <strong>{name}</strong>: {t(r ? authWord(r.result) : "Bilinmiyor")}
      {r?.detail ? <span className="muted"> ({r.detail})</span> : null}
    </div>
  );
}

function SourceDialog({ source, truncated, close, save }: { source: string; truncated: boolean; close: () => void; save: () => void }) {
  const a = useMemo(() => analyseSource(source), [source]);
  const [raw, setRaw] = useState(false);
  const [allRules, setAllRules] = useState(false);
  const closeRef = useRef<HTMLButtonElement>(null);
  useEffect(() => closeRef.current?.focus(), []);
  const rules = [...a.rules].sort((x, y) => Math.abs(y.score) - Math.abs(x.score));
  const shownRules = allRules ? rules : rules.slice(0, 8);
  const scoreClass = a.spamScore === null ? "" : a.spamScore >= 5 ? "spam-bad" : a.spamScore >= 3 ? "spam-warn" : "";
  return (
    <div className="dialog source-dialog" role="dialog" aria-modal="true" aria-label={t("Postanın kaynağı")} data-dialog="source">
      <h2>{t("Postanın kaynağı")}</h2>
      {truncated && <p className="pill pill-warn">{t('Posta çok büyük; ilk 2 MB gösteriliyor. Tamamı için ".eml indir"i kullanın.')}</p>}
      <section>
        <h3>{t("Kimlik doğrulama")}</h3>
        <div className="source-auth">
          <AuthCard name="SPF" r={a.spf} tip={t("Gönderen sunucunun bu alan adı adına posta göndermeye yetkili olup olmadığı")} />
          <AuthCard name="DKIM" r={a.dkim} tip={t("Postanın dijital imzası: yolda değiştirilmediğini ve imzalayan alan adını gösterir")} />
          <AuthCard name="DMARC" r={a.dmarc} tip={t("Görünen gönderen adresinin (Kimden) SPF/DKIM ile doğrulanıp doğrulanmadığı")} />
        </div>
      </section>
      <section>
        <h3>{t("Özet")}</h3>
        <dl className="source-summary">
          {a.summary.map(([k, v]) => (
            <div key={k} style={{ display: "contents" }}>
              <dt>{t(k)}</dt>
              <dd>{v}</dd>
            </div>
          ))}
        </dl>
      </section>
      {a.hops.length > 0 && (
        <section>
          <h3>
            {t("Teslim yolu")}
            {a.totalDelay !== null && <span className="muted"> ({t("toplam {d}", { d: delayText(a.totalDelay) })})</span>}
          </h3>
          <ol className="source-hops">
            {a.hops.map((h, i) => (
              <li key={i} data-hop={i}>
                {[hopHost(h.from), hopHost(h.by)].filter(Boolean).join(" → ")}
                {h.with && <> · {h.with.split(/\s+/)[0].toUpperCase()}</>}
                {" · "}
                {h.internal && !h.encrypted ? t("Sunucu içi") : h.encrypted ? t("Şifreli") : t("Şifresiz")}
                {h.time !== null && <> · {when(h.time)}</>}
                {h.delay !== null && <span className={h.delay >= 300 ? "slow" : ""}> +{delayText(h.delay)}</span>}
              </li>
            ))}
          </ol>
        </section>
      )}
      {a.spamScore !== null && (
        <section>
          <h3>
            {t("Spam puanı")}: <span className={scoreClass}>{a.spamScore}</span>
          </h3>
          {shownRules.length > 0 && (
            <ul>
              {shownRules.map((r, i) => (
                <li key={`${r.name}${i}`}>
                  <code>{r.name}</code> {r.score} {r.description}
                </li>
              ))}
            </ul>
          )}
          {rules.length > 8 && (
            <button type="button" className="link" onClick={() => setAllRules(!allRules)}>
              {allRules ? t("Daha az göster") : t("Tüm kurallar ({n})", { n: rules.length })}
            </button>
          )}
        </section>
      )}
      <button type="button" className="link" aria-expanded={raw} onClick={() => setRaw(!raw)}>
        {raw ? t("Ham kaynağı gizle") : t("Ham kaynağı göster")}
      </button>
      {raw && <pre className="source-raw">{source}</pre>}
      <div className="dialog-buttons">
        <button type="button" onClick={() => void copyLabelled(source, t("Kaynak"))}>
          {t("Kopyala")}
        </button>
        <button type="button" onClick={save}>
          {t("İndir (.eml)")}
        </button>
        <button ref={closeRef} type="button" className="primary" onClick={close}>
          {t("Kapat")}
        </button>
      </div>
    </div>
  );
}
