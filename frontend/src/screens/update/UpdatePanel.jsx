// The version line and the update panel of the settings page's info tab.
import { ChevronRight } from "lucide-react";
import { updateButtons } from "./updatePanel.js";

const shownVersion = (version) => (version !== "" ? version : "—");

export function UpdatePanel({ t, update }) {
  const { appVersion, updateStatus, updateInfo, updateError } = update;
  const buttons = updateButtons(update);
  const body = updateInfo?.body;
  return (
    <>
      <p>
        <strong>{t("settings.info.version")}:</strong> {shownVersion(appVersion)}
      </p>
      <div className="settings-update-panel">
        <div className="micro-label">{t("settings.update.title")}</div>
        <div className="settings-update-current">
          <span>{t("main.settings.currentVersion")}</span>
          <strong>{shownVersion(appVersion)}</strong>
        </div>
        {updateStatus === "available" && updateInfo !== null ? (
          <p>
            <strong>{t("settings.update.available")}:</strong> {updateInfo.version}
            {updateInfo.mandatory === true && ` (${t("settings.update.mandatory")})`}
          </p>
        ) : (
          updateStatus === "upToDate" && <p>{t("settings.update.none")}</p>
        )}
        {updateError !== null && <p className="settings-update-error">{updateError}</p>}
        {typeof body === "string" && body !== "" && (
          <p>
            <strong>{t("settings.update.whatsnew")}:</strong> {body}
          </p>
        )}
        <div className="settings-bottom-actions compact-submit">
          <button
            type="button"
            className="reference-secondary-button big-action settings-update-check"
            disabled={buttons.check.disabled}
            onClick={update.check}
          >
            {t(buttons.check.labelKey)}
          </button>
          {buttons.install !== null && (
            <button
              type="button"
              className="reference-play-button settings-save-action"
              disabled={buttons.install.disabled}
              onClick={update.install}
            >
              {t(buttons.install.labelKey)} <ChevronRight size={28} />
            </button>
          )}
        </div>
      </div>
    </>
  );
}
