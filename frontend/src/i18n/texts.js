// The page's own words in its three languages, looked up by key. Texts hold
// no placeholders: callers put values beside them. Russian is the default
// language and the fallback of every lookup.
import table from "./interface-texts.json";

export const LANGUAGES = Object.freeze(["ru", "uk", "en"]);

export const INTERFACE_TEXTS = Object.freeze(
  Object.fromEntries(LANGUAGES.map((language) => [language, Object.freeze({ ...table[language] })])),
);

// "en" and "uk" as they stand; anything else, another letter case included, is Russian.
export function normalizeLanguage(value) {
  return value === "en" || value === "uk" ? value : "ru";
}

function lookup(language, key) {
  const texts = INTERFACE_TEXTS[language];
  return texts !== undefined && Object.hasOwn(texts, key) ? texts[key] : undefined;
}

// The text of the key in the language, else in Russian, else the empty text.
export function translate(language, key) {
  return lookup(language, key) ?? lookup("ru", key) ?? "";
}

const memoryUnit = (language, english, cyrillic) => (language === "en" ? english : cyrillic);

// "4096 MB": the number as written, unrounded.
export function formatMegabytes(language, megabytes) {
  return `${megabytes} ${memoryUnit(language, "MB", "МБ")}`;
}

// Whole gigabytes, halves rounded up, at least 1: 1536 MB gives "2 ГБ".
export function formatGigabytes(language, megabytes) {
  return `${Math.max(1, Math.round(megabytes / 1024))} ${memoryUnit(language, "GB", "ГБ")}`;
}

// Texts that read the same in every language: the names of the languages on
// the language switcher and their short names on the language card, the product word and the community services as
// alternative texts, the loading eyebrow, and the English texts of failures
// that carry no text of their own.
export const FIXED_TEXTS = Object.freeze({
  languageNames: Object.freeze({ ru: "Русский", uk: "Українська", en: "English" }),
  languageBadges: Object.freeze({ ru: "RU", uk: "UA", en: "EN" }),
  product: "Tessary",
  telegram: "Telegram",
  discord: "Discord",
  launcherEyebrow: "Launcher",
  bootFailed: "Failed to boot launcher",
  catalogFailed: "Failed to load news and assemblies",
  logoutWhileLaunching: "Sign-out waits for the launch to end",
  settingsSaveFailed: "Failed to save settings",
  resetFailed: "Reset failed",
  debugConsoleFailed: "Debug console failed to open",
  updateCheckFailed: "Update check failed",
  updateInstallFailed: "Update install failed",
});
