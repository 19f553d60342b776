// The top bar's clock: the service-corrected time in the preferred zone and
// hour format, with the weekday, day and month written out.

import { useEffect, useState } from "react";
import { serverNow, useClockOffset } from "../core/clock";
import { formatTime, useDatePrefs } from "../core/datetime";
import { useLanguage } from "../core/i18n";

export function Clock() {
  const lang = useLanguage();
  const prefs = useDatePrefs();
  const offset = useClockOffset();
  const [now, setNow] = useState(serverNow);

  useEffect(() => {
    let timer: ReturnType<typeof setTimeout>;
    const tick = () => {
      const n = serverNow();
      setNow(n);
      // Just after the next minute boundary.
      timer = setTimeout(tick, 60000 - (n % 60000) + 50);
    };
    tick();
    const visible = () => document.visibilityState === "visible" && (clearTimeout(timer), tick());
    document.addEventListener("visibilitychange", visible);
    return () => {
      clearTimeout(timer);
      document.removeEventListener("visibilitychange", visible);
    };
  }, [offset]);

  const d = new Date(now);
  const date = new Intl.DateTimeFormat(lang === "en" ? "en-US" : "tr-TR", {
    timeZone: prefs.timeZone,
    weekday: "long",
    day: "numeric",
    month: "long",
  }).format(d);
  return (
    <time className="clock" dateTime={d.toISOString()} data-offset={Math.round(offset)}>
      <span className="clock-time">{formatTime(d, prefs, lang)}</span>
      <span className="clock-date">{date}</span>
    </time>
  );
}
