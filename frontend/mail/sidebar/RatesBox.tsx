// The exchange-rates box: a tile per currency with its badge, name, unit and value when the
// service gives rates, else a table of buying and selling prices. A click on a value copies it.

import { useQuery } from "@tanstack/react-query";
import { useEffect, useState } from "react";
import { t } from "../../core/i18n";
import { copyText } from "../../core/ui";
import { ratesQuery, useWidgets, type Rate } from "../../core/widgets";
import { BoxEmpty, BoxFrame, BoxState } from "./BoxFrame";
import { rateBadge, rateName, rateText } from "./model";
import type { BoxProps } from "./SideBar";

const COPIED_MS = 1400;

function CopyValue({ value, name }: { value: number | null; name?: string }) {
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return;
    const h = setTimeout(() => setCopied(false), COPIED_MS);
    return () => clearTimeout(h);
  }, [copied]);
  const text = rateText(value);
  if (value === null) return <span className="rate-value">{text}</span>;
  const tip = name ? t("{name} — kopyalamak için tıklayın", { name }) : t("Kopyalamak için tıklayın");
  return (
    <button type="button" className="rate-value" title={tip} onClick={() => void copyText(text).then((ok) => ok && setCopied(true))}>
      {copied ? t("Kopyalandı") : text}
    </button>
  );
}

function Badge({ code }: { code: string }) {
  const b = rateBadge(code);
  return (
    <span className="rate-badge" style={{ background: b.color }} aria-hidden="true">
      {b.symbol}
    </span>
  );
}

function Tiles({ rates }: { rates: Rate[] }) {
  return (
    <ul className="rate-tiles">
      {rates.map((r) => (
        <li key={r.code} className="rate-tile" data-code={r.code}>
          <Badge code={r.code} />
          <span className="rate-name">
            {rateName(r.code)}
            {r.unit && <small className="muted"> {r.unit}</small>}
          </span>
          <CopyValue value={r.rate} name={rateName(r.code)} />
        </li>
      ))}
    </ul>
  );
}

function Table({ rates }: { rates: Rate[] }) {
  return (
    <table className="rate-table">
      <thead>
        <tr>
          <th scope="col">
            <span className="sr-only">{t("Döviz")}</span>
          </th>
          <th scope="col">{t("Alış")}</th>
          <th scope="col">{t("Satış")}</th>
        </tr>
      </thead>
      <tbody>
        {rates.map((r) => (
          <tr key={r.code} data-code={r.code}>
            <th scope="row">
              <Badge code={r.code} /> {rateName(r.code)}
            </th>
            <td>
              <CopyValue value={r.buy} />
            </td>
            <td>
              <CopyValue value={r.sell} />
            </td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

export function RatesBox({ accountId, onHide }: BoxProps) {
  const w = useWidgets(accountId);
  const q = useQuery({ ...ratesQuery(accountId, w?.fx ?? null), enabled: !!w });
  const rates = q.data && Array.isArray(q.data.rates) ? q.data.rates : null;
  return (
    <BoxFrame boxKey="doviz" icon="💱" title={t("Döviz")} onHide={onHide}>
      <BoxState q={q} />
      {rates && rates.length === 0 && <BoxEmpty text={t("Gösterilecek kur yok.")} />}
      {rates && rates.length > 0 && (rates.some((r) => r.rate !== null) ? <Tiles rates={rates} /> : <Table rates={rates} />)}
    </BoxFrame>
  );
}
