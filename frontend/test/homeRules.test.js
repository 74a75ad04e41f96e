import { describe, expect, it } from "vitest";
import { serverCardArt } from "../src/assets/images.js";
import { API_URL, avatarUrl, newsUrl, SITE_URL } from "../src/links.js";
import { cssImageUrl } from "../src/screens/cssImage.js";
import {
  CARD_GRADIENTS,
  CARD_OVERLAY,
  serverCardBackground,
  serverFeatureLines,
  serverOnlineText,
  serverTitle,
} from "../src/screens/main/serverRules.js";
import { nextTitleScale } from "../src/screens/main/titleScale.js";

const LIVE = { onlineHost: "play.tessary.net", onlinePort: "25565" };
const FALLBACK_LINES = ["Magic and adventures", "Unique worlds", "Building without limits", "Regular updates"];

describe("serverOnlineText", () => {
  it.each([
    ["no assembly", null, null],
    ["a host of blanks", { ...LIVE, onlineHost: "   ", online: true, playersOnline: 1, playersMax: 2 }, null],
    ["no port", { onlineHost: "play.tessary.net", online: true, playersOnline: 1, playersMax: 2 }, null],
    ["a null host", { onlineHost: null, onlinePort: "25565", online: true }, null],
    ["online null", { ...LIVE, online: null, playersOnline: 1, playersMax: 2 }, "Offline"],
    ["online false", { ...LIVE, online: false }, "Offline"],
    ["online missing", { ...LIVE }, "Offline"],
    ["online as a text", { ...LIVE, online: "true", playersOnline: 1, playersMax: 2 }, "Offline"],
    ["0 of 0", { ...LIVE, online: true, playersOnline: 0, playersMax: 0 }, "0/0 players online"],
    ["12 of 100", { ...LIVE, online: true, playersOnline: 12, playersMax: 100 }, "12/100 players online"],
    ["a null maximum", { ...LIVE, online: true, playersOnline: 12, playersMax: null }, "Online status pending"],
    ["a missing count", { ...LIVE, online: true, playersMax: 100 }, "Online status pending"],
    ["a negative count", { ...LIVE, online: true, playersOnline: -1, playersMax: 100 }, "Online status pending"],
    ["an endless count", { ...LIVE, online: true, playersOnline: 1, playersMax: Infinity }, "Online status pending"],
    ["counts as texts", { ...LIVE, online: true, playersOnline: "1", playersMax: "2" }, "Online status pending"],
    ["padded host and port", { onlineHost: " h ", onlinePort: " 1 ", online: true, playersOnline: 3, playersMax: 4 }, "3/4 players online"],
  ])("%s", (_, assembly, line) => {
    expect(serverOnlineText(assembly, "en")).toBe(line);
  });

  it("writes its texts in the language given", () => {
    expect(serverOnlineText({ ...LIVE, online: true, playersOnline: 27, playersMax: 200 }, "ru")).toBe(
      "27/200 игроков в сети",
    );
    expect(serverOnlineText({ ...LIVE, online: false }, "uk")).toBe("Оффлайн");
  });
});

describe("serverCardBackground", () => {
  const art = `${CARD_OVERLAY}, url("${serverCardArt}")`;

  it.each([
    ["a Cobblemon server with its own image", { name: "a", serverName: "Cobblemon Academy", imageUrl: "https://cdn.tessary.net/a.png" }, art],
    ["a null server name and a cobblemon name", { name: "cobblemon-main", serverName: null }, art],
    ["a missing server name and a COBBLEMON name", { name: "The COBBLEMON world" }, art],
    ["a server name that is matched alone", { name: "cobblemon-main", serverName: "Survival" }, CARD_GRADIENTS[0]],
    ["an image of its own", { name: "a", imageUrl: "https://cdn.tessary.net/a.png" }, `${CARD_OVERLAY}, url("https://cdn.tessary.net/a.png")`],
    ["an empty image", { name: "a", imageUrl: "" }, CARD_GRADIENTS[0]],
    ["an image that is no web address", { name: "a", imageUrl: "javascript:alert(1)" }, CARD_GRADIENTS[0]],
  ])("%s", (_, assembly, background) => {
    expect(serverCardBackground(assembly, 0)).toBe(background);
  });

  it("gives five plain cards the gradients 0, 1, 2, 3 and 0", () => {
    const cards = [0, 1, 2, 3, 4].map((position) => serverCardBackground({ name: `s${position}` }, position));
    expect(cards).toStrictEqual([0, 1, 2, 3, 0].map((i) => CARD_GRADIENTS[i]));
    expect(CARD_GRADIENTS).toStrictEqual([
      "linear-gradient(135deg, #7946ff, #cb39ff)",
      "linear-gradient(135deg, #2e0e5f, #7a1bff)",
      "linear-gradient(135deg, #5d44ff, #9e4dff)",
      "linear-gradient(135deg, #3f1f7c, #df42ff)",
    ]);
    expect(CARD_OVERLAY).toBe("linear-gradient(135deg, rgba(12, 7, 28, 0.12), rgba(10, 7, 28, 0.56))");
  });
});

describe("cssImageUrl", () => {
  it.each([
    ["an https address", "https://cdn.tessary.net/news/1.png", 'url("https://cdn.tessary.net/news/1.png")'],
    ["an http address in capitals", "HTTP://cdn.tessary.net/a.png", 'url("HTTP://cdn.tessary.net/a.png")'],
    ["the page's own image", "/assets/brisquelle-Be43d0Z4.png", 'url("/assets/brisquelle-Be43d0Z4.png")'],
    ["a quote and a parenthesis", 'https://x.test/a").png', 'url("https://x.test/a\\").png")'],
    ["a backslash", "https://x.test/a\\b.png", 'url("https://x.test/a\\\\b.png")'],
    ["a line break", "https://x.test/a\nb.png", 'url("https://x.test/a\\a b.png")'],
    ["a javascript address", "javascript:alert(1)", null],
    ["a data address", "data:image/png;base64,AAAA", null],
    ["a relative path", "../secret.png", null],
    ["a protocol-relative address", "//evil.test/a.png", null],
    ["another scheme", "file:///etc/passwd", null],
    ["a broken address", "https://", null],
    ["not a text", 42, null],
  ])("%s", (_, address, value) => {
    expect(cssImageUrl(address)).toBe(value);
  });
});

describe("serverFeatureLines", () => {
  it.each([
    ["Fast. Fun! Free? • Friendly. Extra", ["Fast", "Fun", "Free", "Friendly"]],
    ["  One sentence only  ", ["One sentence only"]],
    ["...", FALLBACK_LINES],
    ["", FALLBACK_LINES],
    [null, FALLBACK_LINES],
  ])("%j gives %j", (description, lines) => {
    expect(serverFeatureLines({ name: "a", description }, "en")).toStrictEqual(lines);
  });

  it("gives the four fixed lines without an assembly", () => {
    expect(serverFeatureLines(null, "en")).toStrictEqual(FALLBACK_LINES);
  });
});

describe("serverTitle", () => {
  it.each([
    [{ name: "survival", serverName: "Tessary Survival" }, "TESSARY SURVIVAL"],
    [{ name: "straße", serverName: null }, "STRASSE"],
    [{ name: "a", serverName: "" }, ""],
    [null, ""],
  ])("%j reads %j", (assembly, title) => {
    expect(serverTitle(assembly)).toBe(title);
  });
});

describe("nextTitleScale", () => {
  it.each([
    ["a title that fits", 1, 300, 200, 1],
    ["a title as wide as its box", 0.8, 300, 300, 1],
    ["a title twice as wide", 1, 100, 200, 0.7],
    ["a title a quarter too wide", 1, 100, 125, 0.8],
    ["a change of 0.01 or less", 0.8, 100, 124, 0.8],
    ["a change of just over 0.01", 0.8, 100, 127, 100 / 127],
    ["an empty box", 0.9, 0, 200, 0.9],
    ["no text width", 0.9, 100, 0, 0.9],
  ])("%s", (_, current, box, text, scale) => {
    expect(nextTitleScale(current, box, text)).toBeCloseTo(scale, 10);
  });
});

describe("the links", () => {
  it.each([
    [{ uuid: "00000000-0000-4000-8000-000000000001" }, `${API_URL}/api/v1/player-media/avatars/00000000-0000-4000-8000-000000000001`],
    [{ uuid: "../../admin?x=1#y" }, `${API_URL}/api/v1/player-media/avatars/..%2F..%2Fadmin%3Fx%3D1%23y`],
    [{ uuid: "" }, null],
    [{ uuid: null }, null],
    [null, null],
  ])("the avatar of %j is %j", (profile, url) => {
    expect(avatarUrl(profile)).toBe(url);
  });

  it.each([
    [{ id: 7 }, `${SITE_URL}/news/7`],
    [{ id: 0 }, SITE_URL],
    [undefined, SITE_URL],
  ])("the news card of %j opens %j", (item, url) => {
    expect(newsUrl(item)).toBe(url);
  });
});
