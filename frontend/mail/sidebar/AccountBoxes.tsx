// The boxes about the account itself: its recent sign-ins (from the service's session
// records) and the mobile app's store pages as QR codes.

import { useQuery } from "@tanstack/react-query";
import { contact } from "../../core/contact";
import { openExternal } from "../../core/files";
import { t } from "../../core/i18n";
import { signInsQuery } from "../../core/widgets";
import { BoxEmpty, BoxFrame, BoxState } from "./BoxFrame";
import { signInDevice, signInTime } from "./model";
import type { BoxProps } from "./SideBar";
import { STORE_QR } from "./storeQr";

export function SignInsBox({ accountId, onHide }: BoxProps) {
  const q = useQuery(signInsQuery(accountId));
  const list = Array.isArray(q.data) ? q.data : null;
  return (
    <BoxFrame boxKey="son_girisler" icon="🔐" title={t("Son girişler")} onHide={onHide}>
      <BoxState q={q} />
      {list && list.length === 0 && <BoxEmpty text={t("Kayıtlı giriş yok.")} />}
      {list && list.length > 0 && (
        <ul className="sign-ins">
          {list.map((s, i) => (
            <li key={`${s.at}|${i}`} className={s.current ? "current" : ""}>
              <strong>
                {signInDevice(s)}
                {s.current && t(" · bu oturum")}
              </strong>
              <span className="muted">
                <time dateTime={new Date(s.at).toISOString()}>{signInTime(s.at)}</time>
                {s.ip ? ` · ${s.ip}` : ""}
              </span>
            </li>
          ))}
        </ul>
      )}
      <p className="side-box-note muted">{t("Tanımadığınız bir giriş varsa şifrenizi değiştirin ve Ayarlar → Güvenlik'ten oturumu kapatın.")}</p>
    </BoxFrame>
  );
}

function StoreButton({ qr, url, label, badge }: { qr: { size: number; path: string }; url: string; label: string; badge: string }) {
  return (
    <button type="button" className="store-button" onClick={() => void openExternal(url)}>
      <svg viewBox={`-2 -2 ${qr.size + 4} ${qr.size + 4}`} role="img" aria-label={label} className="store-qr">
        <rect x={-2} y={-2} width={qr.size + 4} height={qr.size + 4} fill="#fff" />
        <path d={qr.path} fill="#000" />
      </svg>
      <span className="store-badge">{badge}</span>
    </button>
  );
}

const onMac = () => /Mac/i.test(navigator.platform || navigator.userAgent);

export function MobileAppBox({ onHide }: BoxProps) {
  return (
    <BoxFrame boxKey="mobil_uygulama" icon="📱" title={t("Mobil uygulama")} onHide={onHide}>
      <p className="side-box-note">{t("Postanız telefonunuzda da. Telefonun kamerasıyla okutun:")}</p>
      <div className="store-buttons">
        {!onMac() && <StoreButton qr={STORE_QR.googlePlay} url={contact.googlePlay} label={t("Android karekodu")} badge={t("Google Play'den alın")} />}
        <StoreButton qr={STORE_QR.appStore} url={contact.appStore} label={t("iPhone karekodu")} badge={t("App Store'dan indirin")} />
      </div>
    </BoxFrame>
  );
}
