// The rows of the profile's privileges list, one for each entry of the web
// API's donateRoles, in list order. An entry that is not an object (null
// included) gives a row of the three fallbacks.
import { translate } from "../../i18n/texts.js";

const isRecord = (value) => value !== null && typeof value === "object" && !Array.isArray(value);
const isFilledText = (value) => typeof value === "string" && value !== "";

export function donateRoleRows(donateRoles, language) {
  if (!Array.isArray(donateRoles)) return [];
  return donateRoles.map((raw) => {
    const entry = isRecord(raw) ? raw : {};
    const serverId = entry.server_id === null || entry.server_id === undefined ? "-" : String(entry.server_id);
    return {
      roleTitle: typeof entry.role_title === "string" ? entry.role_title : translate(language, "main.profile.rolePlayer"),
      serverName: isFilledText(entry.server_name)
        ? entry.server_name
        : `${translate(language, "main.profile.serverPrefix")} #${serverId}`,
      expiresAt: isFilledText(entry.expires_at) ? entry.expires_at : translate(language, "main.profile.noExpiry"),
    };
  });
}

// The balance as plain decimal text in its shortest form (never "1e+21"); 0
// without one. The digits are the shortest ones that read back as the
// number; only the exponent is spelled out.
export function balanceText(money) {
  const text = String(money ?? 0);
  const match = /^(-?)(\d)(?:\.(\d+))?e([+-]\d+)$/.exec(text);
  if (!match) return text;
  const [, sign, lead, rest = "", exponentText] = match;
  const digits = lead + rest;
  const point = 1 + Number(exponentText);
  if (point <= 0) return `${sign}0.${"0".repeat(-point)}${digits}`;
  if (point >= digits.length) return sign + digits + "0".repeat(point - digits.length);
  return `${sign}${digits.slice(0, point)}.${digits.slice(point)}`;
}
