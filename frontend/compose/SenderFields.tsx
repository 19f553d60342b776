// The sender rows of a compose panel: the account the message goes out from
// ("Kimden") and, when the account has several, the identity.

import { t } from "../core/i18n";
import type { Account } from "../core/shell";
import { accountLabel, identityLabel, type Identity } from "./senders";

export interface SenderFieldsProps {
  panelId: string;
  accounts: Account[];
  account: Account;
  /** The panel answers or continues a message of this account: the sender stays. */
  locked: boolean;
  onAccount: (id: string) => void;
  identities: Identity[];
  identity: Identity | null;
  onIdentity: (id: string) => void;
}

export function SenderFields({ panelId, accounts, account, locked, onAccount, identities, identity, onIdentity }: SenderFieldsProps) {
  return (
    <>
      {accounts.length > 1 ? (
        <div className="compose-row compose-sender">
          <label htmlFor={`from-${panelId}`}>{t("Kimden")}</label>
          <select
            id={`from-${panelId}`}
            value={account.id}
            disabled={locked}
            title={locked ? t("Yanıt ve iletmede gönderen hesap değiştirilemez; yeni posta açın") : undefined}
            onChange={(e) => e.target.value !== account.id && onAccount(e.target.value)}
          >
            {accounts.map((a) => (
              <option key={a.id} value={a.id}>
                {accountLabel(a)}
              </option>
            ))}
          </select>
        </div>
      ) : (
        <div className="compose-from">
          {t("Kimden")}: {accountLabel(account)}
        </div>
      )}
      {identities.length > 1 && (
        <div className="compose-row compose-sender">
          <label htmlFor={`ident-${panelId}`}>{t("Gönderen kimlik")}</label>
          <select id={`ident-${panelId}`} value={identity?.id ?? ""} onChange={(e) => onIdentity(e.target.value)}>
            {identities.map((i) => (
              <option key={i.id} value={i.id}>
                {identityLabel(i, account.email)}
              </option>
            ))}
          </select>
        </div>
      )}
    </>
  );
}
