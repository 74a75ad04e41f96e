// The settings page: a draft of the settings record (memory, game folder,
// hiding the launcher, language and, on the hidden debug tab, the debug
// console), the assembly reset, and the info tab with the update panel. The
// draft reaches the store only through the save button.
import { ChevronRight } from "lucide-react";
import { useCallback, useState } from "react";
import { BackHeader } from "../BackHeader.jsx";
import { FIXED_TEXTS, formatGigabytes, formatMegabytes, LANGUAGES } from "../../i18n/texts.js";
import { UpdatePanel } from "../update/UpdatePanel.jsx";
import { ResetConfirmDialog } from "./ResetConfirmDialog.jsx";
import { DRAG_REGION } from "../windowChrome.jsx";
import {
  scaleMarks,
  SLIDER_MIN_MB,
  SLIDER_STEP_MB,
  sliderFill,
  sliderMaximum,
  sliderValue,
} from "./memorySlider.js";

const ignore = () => {};

function OptionCard({ active, stateText, title, description, onToggle }) {
  return (
    <button type="button" className={`settings-option-card${active ? " active" : ""}`} onClick={onToggle}>
      <div className="settings-option-topline">
        <span className="settings-option-state">{stateText}</span>
      </div>
      <strong>{title}</strong>
      <p>{description}</p>
    </button>
  );
}

function StaticCard({ label, value, children }) {
  return (
    <div className="settings-option-card static-card">
      <span className="settings-meta-label">{label}</span>
      <strong>{value}</strong>
      {children}
    </div>
  );
}

// The language card's short name: the one a player reads for the language
// ("UA" for Ukrainian, whose code "uk" reads as another country), any other
// stored value upper-cased as it stands.
export function languageBadge(language) {
  return Object.hasOwn(FIXED_TEXTS.languageBadges, language)
    ? FIXED_TEXTS.languageBadges[language]
    : String(language ?? "").toUpperCase();
}

function SystemTab({ t, language, page, maximum, selectedProfile, onPickFolder, onResetFolder, onResetAssembly }) {
  const { draftSettings: draft, editDraft, draftGameDirectory, setDraftGameDirectory } = page;
  const value = sliderValue(draft.ramMb, maximum);
  const assemblyName = selectedProfile ? (selectedProfile.serverName ?? selectedProfile.name) : null;
  return (
    <>
      <section className="settings-inline-section settings-memory-panel">
        <div className="settings-memory-head">
          <div>
            <div className="micro-label">{t("settings.memory.label")}</div>
            <h2>
              {t("settings.memory.title")} <span>{formatMegabytes(language, draft.ramMb)}</span>
            </h2>
          </div>
          <div className="settings-memory-badge">{formatGigabytes(language, draft.ramMb)}</div>
        </div>
        <div className="memory-slider-card">
          <input
            type="range"
            min={SLIDER_MIN_MB}
            max={maximum}
            step={SLIDER_STEP_MB}
            value={value}
            style={{ "--ram-fill": `${sliderFill(value, maximum)}%` }}
            onChange={(event) => editDraft({ ramMb: Number(event.target.value), autoRam: false })}
          />
          <div className="memory-scale-row">
            {scaleMarks(language, maximum).map(({ text, at }, index) => (
              <span key={index} style={{ "--scale-at": String(at) }}>
                {text}
              </span>
            ))}
          </div>
        </div>
      </section>
      <section className="settings-inline-section settings-folder-card">
        <div>
          <div className="micro-label">{t("settings.folder.label")}</div>
          <h3>{t("settings.folder.title")}</h3>
          <p>{t("settings.folder.description")}</p>
        </div>
        <div className="settings-folder-actions">
          <input
            type="text"
            value={draftGameDirectory}
            placeholder={t("settings.folder.placeholder")}
            onChange={(event) => setDraftGameDirectory(event.target.value)}
          />
          <div className="settings-folder-links">
            <button type="button" className="settings-inline-link" onClick={onPickFolder}>
              {t("settings.folder.select")}
            </button>
            <button type="button" className="settings-inline-link" onClick={onResetFolder}>
              {t("settings.folder.reset")}
            </button>
          </div>
        </div>
      </section>
      <section className="settings-inline-section settings-reset-card">
        <div>
          <div className="micro-label">{t("main.reset.title")}</div>
          <h3>
            {t("main.reset.title")}
            {assemblyName !== null && ` (${assemblyName})`}
          </h3>
          <p>{t("main.reset.body")}</p>
          <p>{t("main.reset.note")}</p>
        </div>
        <div className="settings-folder-actions">
          <button type="button" className="reference-secondary-button" disabled={!selectedProfile} onClick={onResetAssembly}>
            {t("main.reset.button")}
          </button>
        </div>
      </section>
      <div className="settings-inline-grid">
        <OptionCard
          active={draft.hideLauncherOnGameStart === true}
          stateText={t(draft.hideLauncherOnGameStart === true ? "settings.hideLauncher.on" : "settings.hideLauncher.off")}
          title={t("settings.hideLauncher.title")}
          description={t("settings.hideLauncher.description")}
          onToggle={() => editDraft({ hideLauncherOnGameStart: !draft.hideLauncherOnGameStart })}
        />
        <StaticCard label={t("settings.language.label")} value={languageBadge(draft.language)}>
          <div className="settings-language-switcher">
            {LANGUAGES.map((code) => (
              <button
                key={code}
                type="button"
                className={`settings-language-button${draft.language === code ? " active" : ""}`}
                onClick={() => editDraft({ language: code })}
              >
                {FIXED_TEXTS.languageNames[code]}
              </button>
            ))}
          </div>
        </StaticCard>
      </div>
    </>
  );
}

function InfoTab({ t, update }) {
  return (
    <section className="settings-inline-section settings-info-panel">
      <div className="settings-info-copy">
        <h3>{t("settings.info.title")}</h3>
        <p>{t("settings.info.body1")}</p>
        <p>{t("settings.info.body2")}</p>
        <p>{t("settings.info.body3")}</p>
        <UpdatePanel t={t} update={update} />
      </div>
    </section>
  );
}

function DebugTab({ t, language, page, selectedProfile }) {
  const { draftSettings: draft, editDraft, draftGameDirectory, debugTabVisible } = page;
  return (
    <div className="settings-inline-grid settings-debug-grid">
      <OptionCard
        active={draft.debugConsoleEnabled === true}
        stateText={t(draft.debugConsoleEnabled === true ? "settings.debug.on" : "settings.debug.off")}
        title={t("settings.debug.title")}
        description={t("settings.debug.description")}
        onToggle={() => editDraft({ debugConsoleEnabled: !draft.debugConsoleEnabled })}
      />
      <StaticCard label={t("settings.debug.profile")} value={selectedProfile?.name ?? t("settings.notSelected")}>
        <p>{t("settings.debug.profileDescription")}</p>
      </StaticCard>
      <StaticCard label={t("settings.debug.memory")} value={formatMegabytes(language, draft.ramMb)}>
        <p>{t("settings.debug.memoryDescription")}</p>
      </StaticCard>
      <StaticCard label={t("settings.debug.path")} value={draftGameDirectory !== "" ? draftGameDirectory : draft.gameDirectory}>
        <p>{t("settings.debug.pathDescription")}</p>
      </StaticCard>
      <StaticCard
        label={t("settings.debug.flags")}
        value={`hideLauncherOnGameStart=${draft.hideLauncherOnGameStart === true ? 1 : 0}`}
      >
        <p>{t(debugTabVisible ? "settings.debug.unlocked" : "settings.debug.hidden")}</p>
      </StaticCard>
    </div>
  );
}

const TABS = [
  ["system", "settings.tab.system"],
  ["info", "settings.tab.info"],
  ["debug", "settings.tab.debug"],
];

export function SettingsPage({ api, t, language, settings, selectedProfile, page, update, onSave, onResetAssembly, onLeave }) {
  const { draftSettings: draft, draftGameDirectory, setDraftGameDirectory, settingsTab, debugTabVisible } = page;
  const maximum = sliderMaximum(page.memoryCeilingMb);

  const pickFolder = () => {
    const current = draftGameDirectory !== "" ? draftGameDirectory : settings?.gameDirectory;
    api.pickGameDirectory(current).then((chosen) => {
      if (typeof chosen === "string" && chosen !== "") setDraftGameDirectory(chosen);
    }, ignore);
  };
  // The reset deletes the assembly's folder, so it asks first; the answer
  // resets the assembly that was asked about, in the folder of that moment.
  const [resetQuestion, setResetQuestion] = useState(null);
  const askReset = () => {
    if (!selectedProfile) return;
    setResetQuestion({
      profile: selectedProfile,
      gameDirectory: draftGameDirectory !== "" ? draftGameDirectory : draft.gameDirectory,
    });
  };
  const cancelReset = useCallback(() => setResetQuestion(null), []);
  const confirmReset = () => {
    setResetQuestion(null);
    onResetAssembly(resetQuestion.profile, resetQuestion.gameDirectory);
  };
  const save = () => {
    const record = { ...draft, gameDirectory: draftGameDirectory, ramMb: sliderValue(draft.ramMb, maximum) };
    page.setDraftSettings(record);
    onSave(record);
    onLeave();
  };
  const cancel = () => {
    page.restore();
    onLeave();
  };

  return (
    <section className="overlay-page-shell settings-page-shell page-transition">
      <BackHeader label={t("main.backAndSave")} onBack={save} />
      <div className="overlay-page-card settings-reference-layout settings-page-scroll">
        <section className="settings-unified-panel" {...DRAG_REGION}>
          <div className="settings-unified-head">
            <div className="micro-label">{t("settings.systemConfig")}</div>
            <h2>{t("settings.title")}</h2>
            <p>{t("settings.description")}</p>
            <div className="settings-tabs-row">
              {TABS.filter(([tab]) => tab !== "debug" || debugTabVisible).map(([tab, key]) => (
                <button
                  key={tab}
                  type="button"
                  className={`settings-tab-button${settingsTab === tab ? " active" : ""}`}
                  onClick={() => page.setSettingsTab(tab)}
                >
                  {t(key)}
                </button>
              ))}
            </div>
          </div>
          <div className="settings-unified-sections">
            {settingsTab === "system" && (
              <SystemTab
                t={t}
                language={language}
                page={page}
                maximum={maximum}
                selectedProfile={selectedProfile}
                onPickFolder={pickFolder}
                onResetFolder={() => setDraftGameDirectory(settings?.gameDirectory ?? "")}
                onResetAssembly={askReset}
              />
            )}
            {settingsTab === "info" && <InfoTab t={t} update={update} />}
            {settingsTab === "debug" && debugTabVisible && (
              <DebugTab t={t} language={language} page={page} selectedProfile={selectedProfile} />
            )}
          </div>
        </section>
      </div>
      <div className="settings-bottom-actions">
        <button type="button" className="reference-secondary-button big-action" onClick={cancel}>
          {t("common.cancel")}
        </button>
        <button type="button" className="reference-play-button settings-save-action" onClick={save}>
          {t("common.save")} <ChevronRight size={28} />
        </button>
      </div>
      {resetQuestion !== null && (
        <ResetConfirmDialog
          t={t}
          assemblyName={resetQuestion.profile.name}
          onConfirm={confirmReset}
          onCancel={cancelReset}
        />
      )}
    </section>
  );
}
