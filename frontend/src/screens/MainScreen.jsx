// The launcher for a signed-in player: the window's own title bar and, below
// it, one of four pages (home, profile, optional mods, settings). The state
// of every page lives here, as long as this screen does.
import { LifeBuoy } from "lucide-react";
import { useEffect, useState } from "react";
import { logo } from "../assets/images.js";
import { discordLogo, telegramLogo } from "../assets/socialIcons.js";
import { FIXED_TEXTS, normalizeLanguage, translate } from "../i18n/texts.js";
import { useLauncherContext } from "../LauncherContext.js";
import { avatarUrl, DISCORD_URL, helpUrl, TELEGRAM_URL } from "../links.js";
import { HomePage } from "./main/HomePage.jsx";
import { ModsPage } from "./mods/ModsPage.jsx";
import { useOptionalMods } from "./mods/useOptionalMods.js";
import { ProfilePage } from "./profile/ProfilePage.jsx";
import { SettingsPage } from "./settings/SettingsPage.jsx";
import { useDebugTabKey, useSettingsDraft } from "./settings/useSettingsDraft.js";
import { useUpdatePanel } from "./update/updatePanel.js";
import { DRAG_REGION, titleBarPress, WindowButtons } from "./windowChrome.jsx";

function TitleBar({ api, t, onOpenLink }) {
  return (
    <header className="reference-topbar" onMouseDown={titleBarPress(api)}>
      <div className="reference-brand" {...DRAG_REGION}>
        <img className="reference-brand-logo" src={logo} alt={FIXED_TEXTS.product} />
      </div>
      <div className="reference-header-spacer" {...DRAG_REGION} />
      <div className="reference-window-actions">
        <div className="top-community-actions">
          <button type="button" className="top-social-button" onClick={() => onOpenLink(TELEGRAM_URL)}>
            <img src={telegramLogo} alt={FIXED_TEXTS.telegram} />
          </button>
          <button type="button" className="top-social-button" onClick={() => onOpenLink(DISCORD_URL)}>
            <img src={discordLogo} alt={FIXED_TEXTS.discord} />
          </button>
          <button type="button" className="top-help-button" onClick={() => onOpenLink(helpUrl())}>
            <LifeBuoy size={16} />
            {t("main.help")}
          </button>
        </div>
        <WindowButtons api={api} />
      </div>
    </header>
  );
}

export function MainScreen({
  profile,
  selectedProfile,
  assemblies,
  news,
  settings,
  isLaunching,
  launchPhase = null,
  catalogLoading = false,
  catalogError = null,
  onPageChange,
  onSelectProfile,
  onSaveSettings,
  onResetAssembly,
  onLaunch,
  onLogout,
  onOpenLink,
  onUpdateStart,
  onUpdateEnd,
}) {
  const { api } = useLauncherContext();
  const [activePage, setActivePage] = useState("main");
  const [titleScale, setTitleScale] = useState(1);
  const settingsPage = useSettingsDraft(api, settings);
  const update = useUpdatePanel(api, { onStart: onUpdateStart, onEnd: onUpdateEnd });
  const { draftSettings, resetTabs, toggleDebugTab } = settingsPage;
  const screenLanguage = normalizeLanguage(draftSettings?.language ?? settings?.language);
  const t = (key) => translate(screenLanguage, key);
  const mods = useOptionalMods(api, { activePage, selectedProfile, language: screenLanguage });

  useEffect(() => {
    onPageChange(activePage);
  }, [activePage, onPageChange]);

  // Every visit of the settings page starts on its system tab, without the debug tab.
  useEffect(() => {
    if (activePage !== "settings") resetTabs();
  }, [activePage, resetTabs]);

  useDebugTabKey(activePage === "settings", toggleDebugTab);

  // The host opens http and https links; one it cannot open shows a notice
  // with its address (the store's action).
  const openLink = (url) => onOpenLink(url);
  const toMain = () => setActivePage("main");
  const avatar = avatarUrl(profile);

  if (!draftSettings) {
    return (
      <section className="stack-view">
        <div className="section-heading">
          <span className="eyebrow">{FIXED_TEXTS.launcherEyebrow}</span>
          <h2>{t("app.booting")}</h2>
        </div>
      </section>
    );
  }

  return (
    <section className="reference-shell home-reference-shell">
      <div className="reference-frame">
        <div className="reference-frame-inner">
          <TitleBar api={api} t={t} onOpenLink={openLink} />
          {activePage === "main" && (
            <HomePage
              t={t}
              language={screenLanguage}
              profile={profile}
              avatar={avatar}
              assemblies={assemblies}
              news={news}
              selectedProfile={selectedProfile}
              isLaunching={isLaunching}
              launchPhase={launchPhase}
              catalogLoading={catalogLoading}
              catalogError={catalogError}
              titleScale={titleScale}
              setTitleScale={setTitleScale}
              onSelectProfile={onSelectProfile}
              onLaunch={onLaunch}
              onLogout={onLogout}
              onOpenLink={openLink}
              setActivePage={setActivePage}
            />
          )}
          {activePage === "profile" && (
            <ProfilePage
              t={t}
              language={screenLanguage}
              profile={profile}
              selectedProfile={selectedProfile}
              avatar={avatar}
              isLaunching={isLaunching}
              onBack={toMain}
              onLogout={onLogout}
            />
          )}
          {activePage === "mods" && <ModsPage t={t} selectedProfile={selectedProfile} mods={mods} onBack={toMain} />}
          {activePage === "settings" && (
            <SettingsPage
              api={api}
              t={t}
              language={screenLanguage}
              settings={settings}
              selectedProfile={selectedProfile}
              page={settingsPage}
              update={update}
              onSave={onSaveSettings}
              onResetAssembly={onResetAssembly}
              onLeave={toMain}
            />
          )}
        </div>
      </div>
    </section>
  );
}
