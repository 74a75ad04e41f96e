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

// The card's state: "failed" for work that failed (the card shows where it
// stopped until the store clears it), else "complete" at 100 %, else "active".
const cardState = ({ failed, percent }) => (failed === true ? "failed" : percent >= 100 ? "complete" : "active");

function ProgressCard({ progress, language }) {
  const { stage, percent, detail, speed } = progress;
  const state = cardState(progress);
  return (
    <div className={`launcher-progress-card ${state}`}>
      <div className="launcher-progress-head">
        <div>
          <div className="launcher-progress-stage">{progressStageTitle(language, stage)}</div>
          <div className="launcher-progress-detail">{detail ?? translate(language, "progress.preparingLauncher")}</div>
          {typeof speed === "string" && speed !== "" && <div className="launcher-progress-speed">{speed}</div>}
        </div>
        <div className="launcher-progress-percent">
          {state === "failed" ? translate(language, "progress.failed") : `${percent}%`}
        </div>
      </div>
      <div className="launcher-progress-track">
        <div className="launcher-progress-value" style={{ width: `${percent}%` }} />
      </div>
    </div>
  );
}

// A notice with an address (a link that could not be opened) shows it in a
// field that selects it whole, for copying; that card takes the pointer.
function NoticeCard({ notice, language }) {
  const { address } = notice;
  const withAddress = typeof address === "string";
  return (
    <div className={`global-notice ${notice.type}${withAddress ? " with-address" : ""}`}>
      <div className="global-notice-badge">
        {translate(language, notice.type === "success" ? "notice.success" : "notice.error")}
      </div>
      <div className="global-notice-text">{notice.message}</div>
      {withAddress && (
        <input
          className="global-notice-address"
          type="text"
          readOnly
          value={address}
          onFocus={(event) => event.target.select()}
        />
      )}
    </div>
  );
}

// On the home page the stack stands at the foot of the server column, where
// it covers neither the selected server nor the profile and play buttons.
export function NoticeStack({ progress, notice, language, atHome = false }) {
  return (
    <div className={`app-toast-stack${atHome ? " at-home" : ""}`}>
      {progress && <ProgressCard progress={progress} language={language} />}
      {notice && <NoticeCard notice={notice} language={language} />}
    </div>
  );
}
