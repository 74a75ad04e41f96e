import { describe, expect, it } from "vitest";
import {
  FIXED_TEXTS,
  formatGigabytes,
  formatMegabytes,
  INTERFACE_TEXTS,
  LANGUAGES,
  normalizeLanguage,
  translate,
} from "../src/i18n/texts.js";

const AREAS = ["app", "notice", "progress", "auth", "settings", "common", "debug", "main", "discord"];
const AREA_SIZES = { app: 1, notice: 12, progress: 10, auth: 22, settings: 47, common: 2, debug: 7, main: 58, discord: 13 };

describe("the texts table", () => {
  const russianKeys = Object.keys(INTERFACE_TEXTS.ru);

  it("holds the same 172 keys in the same order in all three languages", () => {
    expect(Object.keys(INTERFACE_TEXTS)).toStrictEqual(["ru", "uk", "en"]);
    expect(russianKeys).toHaveLength(172);
    for (const language of LANGUAGES) expect(Object.keys(INTERFACE_TEXTS[language])).toStrictEqual(russianKeys);
  });

  it("keeps the areas in order, each in one run of its own size", () => {
    const runs = [];
    for (const key of russianKeys) {
      const area = key.split(".")[0];
      if (runs.at(-1)?.area !== area) runs.push({ area, size: 0 });
      runs.at(-1).size += 1;
    }
    expect(runs.map(({ area }) => area)).toStrictEqual(AREAS);
    expect(Object.fromEntries(runs.map(({ area, size }) => [area, size]))).toStrictEqual(AREA_SIZES);
  });

  it("has no empty text and no placeholder, markup or line break", () => {
    for (const language of LANGUAGES) {
      for (const [key, text] of Object.entries(INTERFACE_TEXTS[language])) {
        expect(typeof text, `${language} ${key}`).toBe("string");
        expect(text.trim(), `${language} ${key}`).not.toBe("");
        expect(text, `${language} ${key}`).not.toMatch(/[{<\n\r]/);
      }
    }
  });

  it.each([
    ["ru", "app.booting", "Запуск лаунчера Tessary..."],
    ["en", "app.booting", "Launching Tessary Launcher..."],
    ["uk", "settings.update.mandatory", "обов\u02bcязково"],
    ["uk", "debug.empty", "Логи з\u02bcявляться після дій у лаунчері."],
    ["en", "auth.totpHelper", "TOTP is enabled for this account. Finish sign in using the code from your authenticator app."],
    ["ru", "notice.launchMissingSession", "Сервер не выбран или отсутствует сессия"],
    ["uk", "main.online.players", "гравців в мережі"],
    ["en", "progress.minecraftLaunching", "Minecraft is starting"],
    ["ru", "debug.windowTitle", "Debug Console"],
    ["en", "discord.mods.stateFallback", "Build setup"],
  ])("gives the %s text of %s", (language, key, text) => {
    expect(translate(language, key)).toBe(text);
  });

  it("falls back to Russian, and to no text for a key nobody has", () => {
    expect(translate("de", "notice.success")).toBe("Успешно");
    expect(translate("en", "no.such.key")).toBe("");
    expect(translate("en", "__proto__")).toBe("");
  });

  it("reads the fixed texts the same in every language", () => {
    expect(FIXED_TEXTS.languageNames).toStrictEqual({ ru: "Русский", uk: "Українська", en: "English" });
    expect(FIXED_TEXTS.bootFailed).toBe("Failed to boot launcher");
  });
});

describe("languages and memory texts", () => {
  it.each([
    ["en", "en"],
    ["uk", "uk"],
    ["ru", "ru"],
    ["EN", "ru"],
    ["", "ru"],
    ["de", "ru"],
    [undefined, "ru"],
    [null, "ru"],
  ])("normalizeLanguage(%j) is %s", (value, code) => {
    expect(normalizeLanguage(value)).toBe(code);
  });

  it.each([
    ["en", 512, "1 GB"],
    ["ru", 1536, "2 ГБ"],
    ["uk", 1535, "1 ГБ"],
    ["en", 0, "1 GB"],
    ["en", 16384, "16 GB"],
    ["uk", 8192, "8 ГБ"],
  ])("formatGigabytes(%s, %d) is %s", (language, megabytes, text) => {
    expect(formatGigabytes(language, megabytes)).toBe(text);
  });

  it.each([
    ["uk", 4096, "4096 МБ"],
    ["en", 4096, "4096 MB"],
    ["ru", 1234.5, "1234.5 МБ"],
    ["en", 1000000, "1000000 MB"],
  ])("formatMegabytes(%s, %d) is %s", (language, megabytes, text) => {
    expect(formatMegabytes(language, megabytes)).toBe(text);
  });
});
