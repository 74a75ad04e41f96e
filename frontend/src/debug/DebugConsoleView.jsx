// The debug window's read-only mirror of the main window: its debug lines,
// language, selected assembly and launching flag, as the last sync said.
import { useEffect, useState } from "react";
import { windowHandle } from "../api/bridgeClient.js";
import { keepSubscription } from "../frame/keepSubscription.js";
import { normalizeLanguage, translate } from "../i18n/texts.js";
import { useLauncherContext } from "../LauncherContext.js";

export const MAX_SHOWN_LINES = 200;

export const DEBUG_VIEW_INITIAL_STATE = Object.freeze({
  lines: Object.freeze([]),
  language: "ru",
  selectedProfileName: null,
  isLaunching: false,
});

// The view's record from one sync payload; a member that is missing or of
// the wrong kind takes its initial value.
export function debugViewState(payload) {
  const source = payload !== null && typeof payload === "object" ? payload : {};
  const { lines, language, selectedProfileName, isLaunching } = source;
  return {
    lines: Array.isArray(lines) ? lines.map(String) : DEBUG_VIEW_INITIAL_STATE.lines,
    language: typeof language === "string" ? language : DEBUG_VIEW_INITIAL_STATE.language,
    selectedProfileName: typeof selectedProfileName === "string" ? selectedProfileName : null,
    isLaunching: isLaunching === true,
  };
}

export function DebugConsoleView() {
  const { api } = useLauncherContext();
  const [view, setView] = useState(DEBUG_VIEW_INITIAL_STATE);
  const language = normalizeLanguage(view.language);
  const t = (key) => translate(language, key);

  useEffect(() => keepSubscription(api.onDebugConsoleSync, (payload) => setView(debugViewState(payload))), [api]);

  // The window's own title, asked of the host directly and never awaited.
  useEffect(() => {
    windowHandle(api.getCurrentWindowLabel())
      .setTitle(`Tessary ${translate(language, "debug.windowTitle")}`)
      .catch(() => {});
  }, [api, language]);

  const first = Math.max(0, view.lines.length - MAX_SHOWN_LINES);
  return (
    <main className="debug-window-root">
      <header className="debug-window-header">
        <div>
          <div className="micro-label">{t("debug.windowLabel")}</div>
          <h1>{t("debug.windowTitle")}</h1>
          <p>{t("debug.windowSubtitle")}</p>
        </div>
        <div className="debug-window-status">
          <strong>{view.selectedProfileName ?? t("debug.noProfile")}</strong>
          <small>{view.isLaunching ? t("debug.statusLaunching") : t("debug.statusIdle")}</small>
        </div>
      </header>
      <section className="debug-window-body">
        {view.lines.length === 0 ? (
          <div className="debug-window-empty">{t("debug.empty")}</div>
        ) : (
          view.lines.slice(first).map((line, index) => (
            <div className="debug-window-line" key={first + index}>
              {line}
            </div>
          ))
        )}
      </section>
    </main>
  );
}
