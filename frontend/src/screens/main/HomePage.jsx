// The home page: the column of server cards, and the side panel with the
// profile and sign-out buttons, the selected server, its features, the play
// button, the settings and mods buttons and the latest news.
import { ChevronRight, LogOut, Newspaper, Settings } from "lucide-react";
import { useMemo, useRef } from "react";
import { logo } from "../../assets/images.js";
import { FIXED_TEXTS } from "../../i18n/texts.js";
import { newsUrl } from "../../links.js";
import { AvatarBox } from "../AvatarBox.jsx";
import { cssImageUrl } from "../cssImage.js";
import { DRAG_REGION } from "../windowChrome.jsx";
import {
  serverCardBackground,
  serverFeatureLines,
  serverOnlineState,
  serverOnlineText,
  serverTitle,
} from "./serverRules.js";
import { useTitleScale } from "./titleScale.js";

// The dot before an online line, coloured by how the server stands.
const OnlineDot = ({ assembly, large = false }) => (
  <span className={`online-dot ${serverOnlineState(assembly)}${large ? " large" : ""}`} />
);

function ServerCard({ assembly, position, selected, language, onSelect }) {
  const online = serverOnlineText(assembly, language);
  return (
    <button
      type="button"
      className={`reference-server-card simple-server-card${selected ? " selected" : ""}`}
      style={{ backgroundImage: serverCardBackground(assembly, position) }}
      onClick={() => onSelect(assembly)}
    >
      <div className="reference-server-card-inner simple-server-card-inner">
        <div className="reference-server-title">{serverTitle(assembly)}</div>
        {online !== null && (
          <div className="plain-server-online">
            <OnlineDot assembly={assembly} />
            {online}
          </div>
        )}
      </div>
    </button>
  );
}

function NewsCard({ item, t, onOpen }) {
  const image = cssImageUrl(item?.images?.[0]);
  return (
    <button
      type="button"
      className={`main-side-news-card${image !== null ? " with-image" : ""}`}
      style={image !== null ? { backgroundImage: image } : undefined}
      onClick={() => onOpen(newsUrl(item))}
    >
      <div className="micro-label">{t("main.news.label")}</div>
      <strong>{item?.title ?? t("main.news.fallbackTitle")}</strong>
      <p>{item ? (item.summary ?? item.content ?? t("main.news.fallbackText")) : t("main.news.fallbackText")}</p>
    </button>
  );
}

// Where the assemblies are while none is shown: being asked for, or not to
// be had, with the reason as the launcher received it.
function CatalogStatus({ t, loading, error }) {
  if (error !== null && error !== undefined) {
    return (
      <div className="catalog-status unreachable" role="status">
        <strong>{t("main.catalog.unreachable")}</strong>
        <p className="catalog-status-reason">{error}</p>
        <p className="catalog-status-retry">{t("main.catalog.retrying")}</p>
      </div>
    );
  }
  if (loading) return <div className="catalog-status loading">{t("main.catalog.loading")}</div>;
  return null;
}

// The play button's text: what the launch is doing while it runs.
const playLabelKey = (launchPhase) =>
  launchPhase === "install" ? "main.installing" : launchPhase === "launch" ? "main.launching" : "main.play";

function PlayButton({ label, disabled, onClick, extraClass = "" }) {
  return (
    <button type="button" className={`reference-play-button${extraClass} bottom-play-button`} disabled={disabled} onClick={onClick}>
      {label} <ChevronRight size={28} />
    </button>
  );
}

export function HomePage({
  t,
  language,
  profile,
  avatar,
  assemblies,
  news,
  selectedProfile,
  isLaunching,
  launchPhase,
  catalogLoading,
  catalogError,
  titleScale,
  setTitleScale,
  onSelectProfile,
  onLaunch,
  onLogout,
  onOpenLink,
  setActivePage,
}) {
  const boxRef = useRef(null);
  const measureRef = useRef(null);
  const selectedTitle = serverTitle(selectedProfile);
  useTitleScale(boxRef, measureRef, selectedTitle, setTitleScale);
  const features = useMemo(() => serverFeatureLines(selectedProfile, language), [selectedProfile, language]);
  const selectedOnline = serverOnlineText(selectedProfile, language);

  return (
    <div className="reference-main-layout main-page-layout page-transition reversed-main-layout">
      <div className="main-corner-logo" {...DRAG_REGION}>
        <img className="main-corner-logo-image" src={logo} alt={FIXED_TEXTS.product} />
      </div>
      <div className="reference-server-column left-server-column">
        <div className="reference-server-scroll left-server-scroll">
          {assemblies.map((assembly, position) => (
            <ServerCard
              key={assembly.name}
              assembly={assembly}
              position={position}
              selected={selectedProfile !== null && assembly.name === selectedProfile?.name}
              language={language}
              onSelect={onSelectProfile}
            />
          ))}
          {assemblies.length === 0 && <CatalogStatus t={t} loading={catalogLoading} error={catalogError} />}
        </div>
      </div>
      <aside className="reference-side-panel right-info-panel">
        {selectedProfile ? (
          <>
            <div className="top-cabinet-row">
              <button
                type="button"
                className="reference-profile-button top-cabinet-button"
                onClick={() => setActivePage("profile")}
              >
                <AvatarBox className="reference-profile-button-avatar" url={avatar} profile={profile} t={t} />
                {t("main.profile.title")}
              </button>
              <button type="button" className="quick-logout-button" disabled={isLaunching} onClick={onLogout}>
                <LogOut size={18} />
                {t("main.profile.logoutFull")}
              </button>
            </div>
            <div className="selected-server-info-block" {...DRAG_REGION}>
              <div className="server-title-measure" aria-hidden="true" ref={measureRef}>
                {selectedTitle}
              </div>
              <div className="focus-server-logo" ref={boxRef} style={{ "--server-title-scale": titleScale }}>
                {selectedTitle}
              </div>
              {selectedOnline !== null && (
                <div className="reference-focus-online">
                  <OnlineDot assembly={selectedProfile} large />
                  {selectedOnline}
                </div>
              )}
            </div>
            <div className="focus-feature-list" {...DRAG_REGION}>
              {features.map((line, index) => (
                <div className="focus-feature-item" key={`${index}-${line}`}>
                  {line}
                </div>
              ))}
            </div>
            <NewsCard item={news[0]} t={t} onOpen={onOpenLink} />
            <PlayButton
              label={t(isLaunching ? playLabelKey(launchPhase ?? "launch") : "main.play")}
              disabled={isLaunching}
              onClick={onLaunch}
            />
            <div className="bottom-utility-actions">
              <button
                type="button"
                className="reference-text-button settings-under-play"
                onClick={() => setActivePage("settings")}
              >
                <Settings size={18} />
                {t("main.settings")}
              </button>
              <button type="button" className="reference-text-button settings-under-play" onClick={() => setActivePage("mods")}>
                <Newspaper size={18} />
                {t("main.mods.button")}
              </button>
            </div>
          </>
        ) : (
          <>
            <div className="reference-side-placeholder">
              {t(
                assemblies.length > 0
                  ? "main.pickServer"
                  : catalogError !== null && catalogError !== undefined
                    ? "main.catalog.unreachable"
                    : catalogLoading
                      ? "main.catalog.loading"
                      : "main.pickServer",
              )}
            </div>
            <PlayButton label={t("main.play")} disabled extraClass=" disabled" />
          </>
        )}
      </aside>
    </div>
  );
}
