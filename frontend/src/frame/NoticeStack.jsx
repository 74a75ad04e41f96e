// The toasts above every screen: the progress card of a launch and the
// notice card of the store's last notice. Presses pass through them.
import { translate } from "../i18n/texts.js";

const STAGE_TITLE_KEYS = Object.freeze({
  auth: "progress.auth",
  install: "progress.install",
  ready: "progress.ready",
  launch: "progress.launch",
  update: "progress.update",
});

export function progressStageTitle(language, stage) {
  return translate(language, Object.hasOwn(STAGE_TITLE_KEYS, stage) ? STAGE_TITLE_KEYS[stage] : "progress.default");
}

function ProgressCard({ progress, language }) {
  const { stage, percent, detail, speed } = progress;
  return (
    <div className={`launcher-progress-card ${percent >= 100 ? "complete" : "active"}`}>
      <div className="launcher-progress-head">
        <div>
          <div className="launcher-progress-stage">{progressStageTitle(language, stage)}</div>
          <div className="launcher-progress-detail">{detail ?? translate(language, "progress.preparingLauncher")}</div>
          {typeof speed === "string" && speed !== "" && <div className="launcher-progress-speed">{speed}</div>}
        </div>
        <div className="launcher-progress-percent">{`${percent}%`}</div>
      </div>
      <div className="launcher-progress-track">
        <div className="launcher-progress-value" style={{ width: `${percent}%` }} />
      </div>
    </div>
  );
}

function NoticeCard({ notice, language }) {
  return (
    <div className={`global-notice ${notice.type}`}>
      <div className="global-notice-badge">
        {translate(language, notice.type === "success" ? "notice.success" : "notice.error")}
      </div>
      <div className="global-notice-text">{notice.message}</div>
    </div>
  );
}

export function NoticeStack({ progress, notice, language }) {
  return (
    <div className="app-toast-stack">
      {progress && <ProgressCard progress={progress} language={language} />}
      {notice && <NoticeCard notice={notice} language={language} />}
    </div>
  );
}
