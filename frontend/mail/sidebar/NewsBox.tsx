// The news box: the headlines of the chosen source (or the service's default), each a link
// opened in the browser, with its age.

import { useQuery } from "@tanstack/react-query";
import { useEffect, useState } from "react";
import { openExternal } from "../../core/files";
import { t } from "../../core/i18n";
import { newsQuery, newsQueryString, useWidgets } from "../../core/widgets";
import { BoxEmpty, BoxFrame, BoxState } from "./BoxFrame";
import { newsAge, newsHref } from "./model";
import type { BoxProps } from "./SideBar";

/** The time, moved on every minute so that ages stay true. */
function useMinute(): number {
  const [now, setNow] = useState(Date.now);
  useEffect(() => {
    const h = setInterval(() => setNow(Date.now()), 60_000);
    return () => clearInterval(h);
  }, []);
  return now;
}

export function NewsBox({ accountId, onHide }: BoxProps) {
  const w = useWidgets(accountId);
  const q = useQuery({ ...newsQuery(accountId, w ? newsQueryString(w) : ""), enabled: !!w });
  const now = useMinute();
  const items = q.data && Array.isArray(q.data.items) ? q.data.items : null;
  return (
    <BoxFrame boxKey="haberler" icon="📰" title={q.data?.title || t("Haberler")} name={t("Haberler")} onHide={onHide}>
      <BoxState q={q} />
      {items && items.length === 0 && <BoxEmpty text={t("Bu kaynakta şu an haber yok.")} />}
      {items && items.length > 0 && (
        <ul className="news-list">
          {items.map((it, i) => {
            const href = newsHref(it.link);
            return (
              <li key={`${i}|${it.title}`}>
                {href ? (
                  <a
                    href={href}
                    onClick={(e) => {
                      e.preventDefault();
                      void openExternal(href);
                    }}
                  >
                    {it.title}
                  </a>
                ) : (
                  <span>{it.title}</span>
                )}
                {it.date !== null && (
                  <time className="muted" dateTime={new Date(it.date).toISOString()}>
                    {newsAge(it.date, now)}
                  </time>
                )}
              </li>
            );
          })}
        </ul>
      )}
    </BoxFrame>
  );
}
