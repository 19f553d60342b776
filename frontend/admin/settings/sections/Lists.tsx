// Trusted and blocked senders: two lists kept in the service.

import { useState } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { errorText, get, request } from "../../../core/api";
import { t, useLanguage } from "../../../core/i18n";
import { qk } from "../../../core/query";
import { Spinner } from "../../../core/ui";
import { act, AddField, Card, Lead, Row } from "../controls";
import type { SectionProps } from "../sections";

interface Entry {
  display?: string;
  pattern: string;
  type?: string;
  legacy?: boolean;
}
interface ListAnswer {
  stats?: { total: number; limit: number; can_add: boolean };
  items?: Entry[];
}

function SenderList({ accountId, kind, title }: { accountId: string; kind: "whitelist" | "blacklist"; title: string }) {
  const qc = useQueryClient();
  const key = qk.list2(accountId, kind);
  const path = `/v1/accounts/${encodeURIComponent(accountId)}/${kind}`;
  const q = useQuery({ queryKey: key, queryFn: () => get<ListAnswer>(path), retry: false });
  const [text, setText] = useState("");
  const stats = q.data?.stats;
  const reload = () => qc.invalidateQueries({ queryKey: key });
  const add = async () => {
    const pattern = text.trim();
    if (!pattern) return;
    if (await act(() => request("POST", path, { pattern }))) {
      setText("");
      void reload();
    }
  };
  return (
    <Card title={stats ? `${title} · ${stats.total} / ${stats.limit}` : title}>
      {q.isError && <p className="settings-error">{errorText(q.error)}</p>}
      {!q.data && !q.isError && <Spinner />}
      {(q.data?.items ?? []).map((e) => (
        <Row
          key={e.pattern}
          label={e.display || e.pattern}
          hint={
            <>
              {e.type === "domain" ? t("Tüm alan adı") : null}
              {e.legacy ? <span className="settings-mark warn">{t("eski biçim, etkisiz")}</span> : null}
            </>
          }
        >
          <button
            type="button"
            onClick={async () => {
              if (await act(() => request("DELETE", `${path}?pattern=${encodeURIComponent(e.pattern)}`))) void reload();
            }}
          >
            {t("Kaldır")}
          </button>
        </Row>
      ))}
      <AddField label={title} placeholder={t("ad@ornek.com ya da *@ornek.com")} value={text} onChange={setText} onAdd={() => void add()} disabled={stats?.can_add === false} />
    </Card>
  );
}

export default function Lists({ accountId }: SectionProps) {
  useLanguage();
  return (
    <>
      <Lead>
        {t("Güvenilen gönderenlerin postaları spam sayılmaz; engellenenlerinki doğrudan spam klasörüne gider. Ücretsiz posta servisleri, kendi alan adınız ve sık taklit edilen kurumlar tüm alan adı olarak güvenilir listeye eklenemez.")}
      </Lead>
      <SenderList accountId={accountId} kind="whitelist" title={t("Güvenilen gönderenler")} />
      <SenderList accountId={accountId} kind="blacklist" title={t("Engellenen gönderenler")} />
    </>
  );
}
