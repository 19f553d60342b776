// The side bar beside the mail view: the visible boxes in their fixed order, the chips that
// bring hidden ones back, and the footnote about where the figures come from.

import { useQueryClient } from "@tanstack/react-query";
import { lazy, Suspense } from "react";
import { errorText } from "../../core/api";
import { loadOrganizer } from "../../core/areas";
import { t, useLanguage } from "../../core/i18n";
import { ErrorBoundary, toast } from "../../core/ui";
import { BOXES, boxVisible, saveWidgets, useWidgets, withBox, type BoxKey } from "../../core/widgets";
import { BoxFrame } from "./BoxFrame";
import { MobileAppBox, SignInsBox } from "./AccountBoxes";
import { NewsBox } from "./NewsBox";
import { RatesBox } from "./RatesBox";
import { WeatherBox } from "./WeatherBox";
import "./sidebar.css";

const NotesBox = lazy(() => loadOrganizer().then((m) => ({ default: m.NotesBox })));

export interface BoxProps {
  accountId: string;
  onHide: () => void;
}

function NotesFrame({ accountId, onHide }: BoxProps) {
  return (
    <BoxFrame boxKey="notlar" icon="🗒" title={t("Notlar")} onHide={onHide}>
      <Suspense fallback={<p className="side-box-note muted">{t("Yükleniyor…")}</p>}>
        <NotesBox accountId={accountId} />
      </Suspense>
    </BoxFrame>
  );
}

const BOX_VIEWS: Record<BoxKey, (p: BoxProps) => React.JSX.Element> = {
  hava_durumu: WeatherBox,
  doviz: RatesBox,
  notlar: NotesFrame,
  haberler: NewsBox,
  son_girisler: SignInsBox,
  mobil_uygulama: MobileAppBox,
};

export function SideBar({ accountId }: { accountId: string }) {
  useLanguage();
  const qc = useQueryClient();
  const w = useWidgets(accountId);
  if (!w) return null;
  const setVisible = (key: string, visible: boolean) =>
    saveWidgets(qc, accountId, withBox(w, key, visible)).catch((e) => toast.error(errorText(e)));
  const hidden = BOXES.filter(([k]) => !boxVisible(w, k));
  return (
    <>
      {BOXES.filter(([k]) => boxVisible(w, k)).map(([key, title]) => {
        const View = BOX_VIEWS[key];
        return (
          <ErrorBoundary key={key} name={t(title)}>
            <View accountId={accountId} onHide={() => void setVisible(key, false)} />
          </ErrorBoundary>
        );
      })}
      {hidden.length > 0 && (
        <div className="side-hidden">
          <span className="muted">{t("Gizlenen kutular:")}</span>
          {hidden.map(([key, title]) => (
            <button key={key} type="button" className="chip" onClick={() => void setVisible(key, true)}>
              + {t(title)}
            </button>
          ))}
        </div>
      )}
      <p className="side-footnote muted">{t("Hava durumu, döviz ve haber bilgileri yalnız bilgilendirme amaçlıdır.")}</p>
    </>
  );
}
