// Where the page's links lead: the project site (with its "/help" and
// "/news/{id}" pages), the web API host that serves player avatars, and the
// project's Telegram channel and Discord invite.
export const SITE_URL = "https://tessary.net";
export const API_URL = "https://api.tessary.net";
export const TELEGRAM_URL = "https://t.me/tessary";
export const DISCORD_URL = "https://discord.gg/tessary";

export const helpUrl = () => `${SITE_URL}/help`;

// The news card opens its item's page; without an item (or with id 0) the
// site's home page.
export function newsUrl(item) {
  return item && item.id !== 0 && item.id !== undefined && item.id !== null ? `${SITE_URL}/news/${item.id}` : SITE_URL;
}

// The player's avatar, when the profile has a uuid: the uuid is one path
// segment of the address, so it is encoded as one.
export function avatarUrl(profile) {
  const uuid = profile?.uuid;
  return typeof uuid === "string" && uuid !== ""
    ? `${API_URL}/api/v1/player-media/avatars/${encodeURIComponent(uuid)}`
    : null;
}
