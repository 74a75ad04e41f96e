// The profile page: the signed-in player's account as the web API reported
// it, and sign-out. It changes nothing else.
import { LogOut } from "lucide-react";
import { useMemo } from "react";
import { BackHeader } from "../BackHeader.jsx";
import { AvatarBox } from "../AvatarBox.jsx";
import { balanceText, donateRoleRows } from "./donateRoles.js";

function StatCard({ label, value, hint, wide = false }) {
  return (
    <div className={`profile-stat-card premium-stat-card${wide ? " profile-stat-wide" : ""}`}>
      <span>{label}</span>
      <strong>{value}</strong>
      <small>{hint}</small>
    </div>
  );
}

function DonateItem({ title, server, expires }) {
  return (
    <div className="profile-donate-item premium-donate-item">
      <strong>{title}</strong>
      <span>{server}</span>
      <small>{expires}</small>
    </div>
  );
}

export function ProfilePage({ t, language, profile, selectedProfile, avatar, isLaunching = false, onBack, onLogout }) {
  const donateRoles = profile?.donateRoles;
  const rows = useMemo(() => donateRoleRows(donateRoles, language), [donateRoles, language]);
  const roleName = profile?.roleName ?? t("main.profile.rolePlayer");
  const serverName = selectedProfile?.serverName ?? t("main.profile.mainServer");
  return (
    <section className="overlay-page-shell page-transition">
      <BackHeader label={t("main.back")} onBack={onBack} />
      <div className="overlay-page-card profile-card-layout premium-profile-layout">
        <div className="premium-profile-hero">
          <div className="premium-profile-main">
            <AvatarBox className="reference-avatar-large premium-avatar-shell" url={avatar} profile={profile} t={t} />
            <div className="premium-profile-copy">
              <div className="micro-label">{t("main.profile.title")}</div>
              <h2>{profile?.nickname ?? t("main.profile.rolePlayer")}</h2>
              <p>{profile?.email ?? t("main.profile.emailMissing")}</p>
            </div>
          </div>
          <div className="premium-profile-actions">
            <span className="premium-profile-pill">{roleName}</span>
            <span className="premium-profile-pill subtle">{serverName}</span>
            <button
              type="button"
              className="reference-secondary-button logout-button premium-logout-button"
              disabled={isLaunching}
              onClick={onLogout}
            >
              <LogOut size={18} />
              {t("main.profile.logoutFull")}
            </button>
          </div>
        </div>
        <div className="premium-profile-grid">
          <StatCard label={t("main.profile.statusTitle")} value={roleName} hint={t("main.profile.statusHint")} />
          <StatCard label={t("main.profile.balanceTitle")} value={balanceText(profile?.money)} hint={t("main.profile.balanceHint")} />
          <StatCard label={t("main.profile.uuidTitle")} value={profile?.uuid ?? "-"} hint={t("main.profile.uuidHint")} wide />
        </div>
        <div className="profile-donates-card premium-donates-wrap">
          <div className="section-title-row premium-section-head">
            <h3>{t("main.profile.privilegesTitle")}</h3>
            <p>{t("main.profile.privilegesHint")}</p>
          </div>
          <div className="profile-donates-grid">
            {rows.length > 0 ? (
              rows.map((row, index) => (
                <DonateItem
                  key={`${row.roleTitle}|${row.serverName}|${index}`}
                  title={row.roleTitle}
                  server={row.serverName}
                  expires={row.expiresAt}
                />
              ))
            ) : (
              <DonateItem title={roleName} server={serverName} expires={t("main.profile.privilegesEmpty")} />
            )}
          </div>
        </div>
      </div>
    </section>
  );
}
