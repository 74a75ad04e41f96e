// The Discord presence that the frame asks for, by what the page shows.
import { translate } from "../i18n/texts.js";

const withNickname = (language, key, profile, fallbackKey) => {
  const nickname = profile?.nickname;
  return typeof nickname === "string" && nickname !== ""
    ? `${translate(language, key)}: ${nickname}`
    : translate(language, fallbackKey);
};

// The presence payload (`details` and `state` only), or null while the game
// runs: the native side keeps the in-game presence itself then.
export function presencePayload({ gameRunning, session, isLaunching, currentPage, profile, selectedProfile, language }) {
  const t = (key) => translate(language, key);
  if (gameRunning) return null;
  if (!session) return { details: t("discord.login.details"), state: t("discord.login.state") };
  if (isLaunching) return { details: t("discord.launching"), state: null };
  switch (currentPage) {
    case "settings":
      return {
        details: t("discord.settings.details"),
        state: withNickname(language, "discord.settings.stateAccount", profile, "discord.settings.stateSystem"),
      };
    case "profile":
      return {
        details: t("discord.profile.details"),
        state: withNickname(language, "discord.profile.statePlayer", profile, "discord.profile.stateAccount"),
      };
    case "mods":
      return {
        details: t("discord.mods.details"),
        state: selectedProfile?.serverName ?? selectedProfile?.name ?? t("discord.mods.stateFallback"),
      };
    default:
      return { details: t("discord.main.details"), state: t("discord.main.state") };
  }
}
