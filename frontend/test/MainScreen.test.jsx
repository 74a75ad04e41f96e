import { beforeEach, describe, expect, it, vi } from "vitest";
import { serverCardArt } from "../src/assets/images.js";
import { DISCORD_URL, SITE_URL, TELEGRAM_URL } from "../src/links.js";
import { CARD_GRADIENTS, CARD_OVERLAY } from "../src/screens/main/serverRules.js";
import { SETTINGS } from "./fakeApi.js";
import { catalogPending, click, mainPage, mouseDown, screenSuite, signOutAndStartAgain, texts } from "./screens.jsx";

const ASSEMBLIES = [
  {
    name: "survival",
    serverName: "Survival",
    description: "Quests. Economy! Friends",
    onlineHost: "play.tessary.net",
    onlinePort: "25565",
    online: true,
    playersOnline: 12,
    playersMax: 100,
  },
  { name: "cobblemon-main", serverName: null, imageUrl: "https://cdn.tessary.net/c.png", onlineHost: " " },
  { name: "creative", serverName: "Creative", imageUrl: "https://cdn.tessary.net/k.png", onlineHost: "h", onlinePort: "1" },
];
const NEWS = [{ id: 42, title: "Season 3", summary: "New worlds", content: "Long text", images: ["https://cdn.tessary.net/n.png"] }];
const PROFILE = { uuid: "u/1", nickname: "Steve", email: "steve@example.org" };

let fake;
let page;

screenSuite();

async function home(boot = {}) {
  ({ fake, page } = await mainPage({ assemblies: ASSEMBLIES, news: NEWS, profile: PROFILE, ...boot }));
}

const find = (selector) => page.find(selector);
const cards = () => [...page.container.querySelectorAll(".reference-server-card")];
const panel = () => find(".reference-side-panel.right-info-panel");

// A style value as the document keeps it (colours are normalised).
const asStyled = (background) => {
  const probe = document.createElement("div");
  probe.style.backgroundImage = background;
  return probe.style.backgroundImage;
};

describe("the title bar", () => {
  it("holds the hidden brand, the drag spacer, the community buttons and the window buttons", async () => {
    await home();
    const bar = find(".home-reference-shell > .reference-frame > .reference-frame-inner > header.reference-topbar");
    expect([...bar.children].map((c) => [c.className, c.hasAttribute("data-drag-region")])).toStrictEqual([
      ["reference-brand", true],
      ["reference-header-spacer", true],
      ["reference-window-actions", false],
    ]);
    expect(bar.querySelector(".reference-brand > img.reference-brand-logo").alt).toBe("Tessary");
    const actions = bar.querySelector(".reference-window-actions");
    expect([...actions.children].map((c) => c.className)).toStrictEqual([
      "top-community-actions",
      "reference-window-button",
      "reference-window-button close",
    ]);
    const community = actions.querySelector(".top-community-actions");
    expect([...community.children].map((b) => [b.className, b.querySelector("img")?.alt ?? b.textContent])).toStrictEqual([
      ["top-social-button", "Telegram"],
      ["top-social-button", "Discord"],
      ["top-help-button", "Help"],
    ]);
    for (const image of community.querySelectorAll("img")) {
      expect(image.getAttribute("src")).toMatch(/^data:image\/svg\+xml,/);
      const svg = decodeURIComponent(image.getAttribute("src").slice("data:image/svg+xml,".length));
      expect(svg).toContain('viewBox="0 0 24 24"');
      expect(svg).toContain('role="img"');
      expect(svg).toContain(`<title>${image.alt}</title>`);
      expect(svg).toContain('fill="#FFFFFF"');
    }
  });

  it("opens the community and help links, showing nothing when they open", async () => {
    await home();
    fake.clear();
    for (const button of find(".top-community-actions").children) await click(button);
    expect(fake.callsOf("openExternal").map((c) => c.args)).toStrictEqual([[TELEGRAM_URL], [DISCORD_URL], [`${SITE_URL}/help`]]);
    await page.settle(() => {
      for (let i = 0; i < 3; i += 1) fake.resolve("openExternal");
    });
    expect(page.store.getState().notice).toBeNull();
  });

  it.each([
    ["Telegram", ".top-social-button:nth-child(1)", TELEGRAM_URL],
    ["Discord", ".top-social-button:nth-child(2)", DISCORD_URL],
    ["Help", ".top-help-button", `${SITE_URL}/help`],
    ["the news card", ".main-side-news-card", `${SITE_URL}/news/42`],
  ])("shows the address of %s when the host cannot open it", async (_, selector, address) => {
    await home();
    await click(find(selector));
    await page.settle(() => fake.reject("openExternal", "No such file or directory (os error 2)"));
    const notice = find(".app-toast-stack > .global-notice.error.with-address");
    expect(notice.querySelector(".global-notice-text").textContent).toBe("The link could not be opened. Copy the address:");
    expect(notice.querySelector("input.global-notice-address").value).toBe(address);
  });

  it("moves the window from anywhere but its controls, and minimises and closes it", async () => {
    await home();
    fake.clear();
    await mouseDown(find(".top-help-button svg"));
    await mouseDown(find(".top-social-button img"));
    expect(fake.names()).toStrictEqual([]);
    await mouseDown(find(".reference-header-spacer"));
    await click(find(".reference-window-button"));
    await click(find(".reference-window-button.close"));
    expect(fake.names()).toStrictEqual(["startWindowDrag", "minimizeWindow", "closeWindow"]);
  });
});

describe("the home page", () => {
  it("lists the assemblies as cards in order, with titles, online rows and backgrounds", async () => {
    await home();
    const layout = find(".reference-main-layout.main-page-layout.page-transition.reversed-main-layout");
    const corner = layout.querySelector(":scope > .main-corner-logo");
    expect(corner.hasAttribute("data-drag-region")).toBe(true);
    expect(corner.querySelector("img.main-corner-logo-image").alt).toBe("Tessary");
    expect(layout.querySelector(".reference-server-column.left-server-column > .reference-server-scroll.left-server-scroll"))
      .not.toBeNull();
    expect(cards().map((c) => c.className)).toStrictEqual([
      "reference-server-card simple-server-card selected",
      "reference-server-card simple-server-card",
      "reference-server-card simple-server-card",
    ]);
    expect(texts(page.container, ".reference-server-card-inner.simple-server-card-inner > .reference-server-title")).toStrictEqual([
      "SURVIVAL",
      "COBBLEMON-MAIN",
      "CREATIVE",
    ]);
    expect(cards().map((c) => c.querySelector(".plain-server-online")?.textContent ?? null)).toStrictEqual([
      "12/100 players online",
      null,
      "Offline",
    ]);
    expect(cards()[0].querySelector(".plain-server-online > span.online-dot")).not.toBeNull();
    expect(cards().map((c) => c.style.backgroundImage)).toStrictEqual([
      asStyled(CARD_GRADIENTS[0]),
      asStyled(`${CARD_OVERLAY}, url("${serverCardArt}")`),
      asStyled(`${CARD_OVERLAY}, url("https://cdn.tessary.net/k.png")`),
    ]);
    expect(cards()[1].style.backgroundImage).not.toContain("cdn.tessary.net/c.png");
  });

  it("selects a card on a click and calls nothing", async () => {
    await home();
    fake.clear();
    await click(cards()[2]);
    expect(page.store.getState().selectedProfile).toBe(page.store.getState().assemblies[2]);
    expect(cards().map((c) => c.classList.contains("selected"))).toStrictEqual([false, false, true]);
    expect(find(".focus-server-logo").textContent).toBe("CREATIVE");
    expect(fake.names()).toStrictEqual([]);
  });

  it("shows the selected server's block, features, news, play and page buttons in the side panel", async () => {
    await home();
    expect([...panel().children].map((c) => c.className)).toStrictEqual([
      "top-cabinet-row",
      "selected-server-info-block",
      "focus-feature-list",
      "main-side-news-card with-image",
      "reference-play-button bottom-play-button",
      "bottom-utility-actions",
    ]);
    expect([...find(".top-cabinet-row").children].map((b) => [b.className, b.textContent])).toStrictEqual([
      ["reference-profile-button top-cabinet-button", "My account"],
      ["quick-logout-button", "Sign out"],
    ]);
    const block = find(".selected-server-info-block");
    expect(block.hasAttribute("data-drag-region")).toBe(true);
    expect([...block.children].map((c) => [c.className, c.textContent])).toStrictEqual([
      ["server-title-measure", "SURVIVAL"],
      ["focus-server-logo", "SURVIVAL"],
      ["reference-focus-online", "12/100 players online"],
    ]);
    expect(block.querySelector(".server-title-measure").getAttribute("aria-hidden")).toBe("true");
    expect(block.querySelector(".reference-focus-online > .online-dot.large")).not.toBeNull();
    expect(find(".focus-server-logo").style.getPropertyValue("--server-title-scale")).toBe("1");
    expect(find(".focus-feature-list").hasAttribute("data-drag-region")).toBe(true);
    expect(texts(page.container, ".focus-feature-list > .focus-feature-item")).toStrictEqual(["Quests", "Economy", "Friends"]);
    const news = find(".main-side-news-card");
    expect([news.querySelector(".micro-label").textContent, news.querySelector("strong").textContent, news.querySelector("p").textContent])
      .toStrictEqual(["News", "Season 3", "New worlds"]);
    expect(news.style.backgroundImage).toBe('url("https://cdn.tessary.net/n.png")');
    expect(find(".bottom-play-button").textContent).toBe("Start game ");
    expect(texts(page.container, ".bottom-utility-actions > .reference-text-button.settings-under-play")).toStrictEqual([
      "Settings",
      "Mods",
    ]);
  });

  it("shows the online row only when the selected assembly has one", async () => {
    await home();
    await click(cards()[1]);
    expect(find(".reference-focus-online")).toBeNull();
    expect(texts(page.container, ".focus-feature-item")).toStrictEqual([
      "Magic and adventures",
      "Unique worlds",
      "Building without limits",
      "Regular updates",
    ]);
  });

  it.each([
    ["no news", [], ["No news yet", "Follow the updates on the project's site."], SITE_URL, false],
    ["an empty summary", [{ id: 3, title: "T", summary: "", content: "C", images: [] }], ["T", ""], `${SITE_URL}/news/3`, false],
    ["a null summary", [{ id: 3, title: "T", summary: null, content: "C" }], ["T", "C"], `${SITE_URL}/news/3`, false],
    ["neither", [{ id: 4, title: "T", summary: null, content: null }], ["T", "Follow the updates on the project's site."], `${SITE_URL}/news/4`, false],
    ["id 0", [{ id: 0, title: "T", summary: "S", images: [""] }], ["T", "S"], SITE_URL, false],
    ["an image that is no web address", [{ id: 5, title: "T", summary: "S", images: ["javascript:x"] }], ["T", "S"], `${SITE_URL}/news/5`, false],
  ])("a news card with %s", async (_, news, shown, target, withImage) => {
    await home({ news });
    const card = find(".main-side-news-card");
    expect([card.querySelector("strong").textContent, card.querySelector("p").textContent]).toStrictEqual(shown);
    expect(card.classList.contains("with-image")).toBe(withImage);
    expect(card.style.backgroundImage).toBe("");
    fake.clear();
    await click(card);
    expect(fake.callsOf("openExternal").map((c) => c.args)).toStrictEqual([[target]]);
  });

  it("shows remote texts as text, never as markup", async () => {
    const markup = '<img src="x" onerror="window.hacked = true">';
    await home({
      news: [{ id: 1, title: markup, summary: markup }],
      assemblies: [{ ...ASSEMBLIES[0], serverName: markup, description: markup }],
    });
    expect(find(".main-side-news-card strong").textContent).toBe(markup);
    expect(find(".main-side-news-card p").textContent).toBe(markup);
    expect(find(".reference-server-title").textContent).toBe(markup.toUpperCase());
    expect(page.container.querySelectorAll("img[onerror], IMG[ONERROR]")).toHaveLength(0);
    expect(window.hacked).toBeUndefined();
  });

  it("disables only the play and sign-out buttons while a launch runs, naming what it does", async () => {
    await home();
    fake.clear();
    await click(find(".bottom-play-button"));
    expect(page.store.getState().isLaunching).toBe(true);
    const play = find(".bottom-play-button");
    const signOut = find(".quick-logout-button");
    expect([play.disabled, play.textContent]).toStrictEqual([true, "Installing... "]);
    expect(signOut.disabled).toBe(true);
    const others = [...page.container.querySelectorAll("button")].filter((b) => b !== play && b !== signOut);
    expect(others.length).toBeGreaterThan(8);
    expect(others.filter((b) => b.disabled)).toStrictEqual([]);
    // Another card can be chosen meanwhile; the launch keeps its assembly.
    await click(cards()[2]);
    await page.settle(() => fake.resolve("clearLauncherProgress"));
    expect(fake.pending("installAssembly").args[0].name).toBe("survival");
    await page.settle(() => fake.resolve("installAssembly", { stage: "ready", percent: 100, detail: "ready", speed: null }));
    expect(find(".bottom-play-button").textContent).toBe("Launching... ");
    await page.settle(() => fake.resolve("launchMinecraft"));
    expect([find(".bottom-play-button").disabled, find(".quick-logout-button").disabled]).toStrictEqual([false, false]);
  });

  it("shows the reason of a game that ends at once as the error notice and makes the play button ready again", async () => {
    await home();
    await click(find(".bottom-play-button"));
    await page.settle(() => fake.resolve("clearLauncherProgress"));
    await page.settle(() => fake.resolve("installAssembly", { stage: "ready", percent: 100, detail: "ready", speed: null }));
    const reason = "the game ended right after its start with exit code 1";
    await page.settle(() => fake.reject("launchMinecraft", reason));
    await page.settle(() => fake.resolve("clearLauncherProgress"));
    const notice = find(".app-toast-stack > .global-notice.error");
    expect([notice.querySelector(".global-notice-badge").textContent, notice.querySelector(".global-notice-text").textContent])
      .toStrictEqual(["Error", reason]);
    expect(find(".launcher-progress-card.failed")).not.toBeNull();
    const play = find(".bottom-play-button");
    expect([play.disabled, play.textContent]).toStrictEqual([false, "Start game "]);
    fake.clear();
    await click(play);
    expect(fake.names()).toContain("clearLauncherProgress");
  });

  it.each([
    ["terminal controls", "the game ended at start with exit code: 1: Error: \\u{1b}[2J\\u{1b}[31mred\\u{7}"],
    ["a bidirectional override", "the game ended at start with exit code: 1: exe.\\u{202e}txt"],
    ["a C1 control and a line break", "the game ended at start with exit code: 1: a\\u{9b}b\\nc"],
  ])("shows the early exit's text with %s as the back end escaped it, with no control character", async (_, reason) => {
    await home();
    await click(find(".bottom-play-button"));
    await page.settle(() => fake.resolve("clearLauncherProgress"));
    await page.settle(() => fake.resolve("installAssembly", { stage: "ready", percent: 100, detail: "ready", speed: null }));
    await page.settle(() => fake.reject("launchMinecraft", reason));
    await page.settle(() => fake.resolve("clearLauncherProgress"));
    const notice = find(".app-toast-stack > .global-notice.error");
    expect(notice.querySelector(".global-notice-text").textContent).toBe(reason);
    expect(page.container.textContent).not.toMatch(/[\u0000-\u001f\u007f-\u009f\u061c\u200e\u200f\u202a-\u202e\u2066-\u2069]/u);
  });

  it("without a selected assembly shows the placeholder and a disabled play button, and nothing else", async () => {
    await home({ assemblies: [] });
    expect(cards()).toStrictEqual([]);
    expect([...panel().children].map((c) => c.className)).toStrictEqual([
      "reference-side-placeholder",
      "reference-play-button disabled bottom-play-button",
    ]);
    expect(find(".reference-side-placeholder").textContent).toBe("Pick a server to start");
    const play = find(".bottom-play-button");
    expect([play.disabled, play.textContent]).toStrictEqual([true, "Start game "]);
  });

  it.each([
    ["online with counts", { online: true, playersOnline: 3, playersMax: 10 }, "online", "3/10 players online"],
    ["online without counts", { online: true, playersOnline: null }, "unknown", "Online status pending"],
    ["offline", { online: false }, "offline", "Offline"],
  ])("colours the dot of a server that is %s by its state", async (_, status, state, line) => {
    await home({ assemblies: [{ ...ASSEMBLIES[0], ...status }] });
    const dots = [...page.container.querySelectorAll(".online-dot")].map((dot) => dot.className);
    expect(dots).toStrictEqual([`online-dot ${state}`, `online-dot ${state} large`]);
    expect(find(".plain-server-online").textContent).toBe(line);
  });

  it("says while the assemblies are asked for, and why they cannot be had, with the reason as it came", async () => {
    ({ fake, page } = await catalogPending());
    expect(find(".catalog-status.loading").textContent).toBe("Loading the assemblies...");
    expect(find(".reference-side-placeholder").textContent).toBe("Loading the assemblies...");
    const reason = "request failed for http://127.0.0.1:1/launcher/assemblies-manifest: Could not connect to server";
    await page.settle(() => {
      fake.resolve("getNews", NEWS);
      fake.reject("getAssemblies", reason);
    });
    const status = find(".catalog-status.unreachable");
    expect(texts(status, "strong, p")).toStrictEqual([
      "The service cannot be reached",
      reason,
      "Trying again every 30 seconds.",
    ]);
    expect(find(".reference-side-placeholder").textContent).toBe("The service cannot be reached");
    expect(find(".bottom-play-button").disabled).toBe(true);
    expect(page.store.getState().notice).toBeNull();
    await page.settle(() => vi.advanceTimersByTime(30000));
    await page.settle(() => {
      fake.resolve("getNews", NEWS);
      fake.resolve("getAssemblies", ASSEMBLIES);
    });
    expect(find(".catalog-status")).toBeNull();
    expect(cards()).toHaveLength(3);
    expect(find(".bottom-play-button").disabled).toBe(false);
  });

  it("shows only the loading placeholder while no settings are held", async () => {
    await home();
    // A screen mounted without settings has no draft.
    await signOutAndStartAgain(fake, page, { settings: null });
    const section = find(".window-body > section.stack-view");
    expect(section.querySelector(".section-heading > .eyebrow").textContent).toBe("Launcher");
    expect(section.querySelector(".section-heading > h2").textContent).toBe("Запуск лаунчера Tessary...");
    expect(find(".reference-topbar")).toBeNull();
  });
});

describe("the avatar box", () => {
  it.each([
    ["a uuid", { uuid: "u/1", nickname: "Steve" }, { src: "https://api.tessary.net/api/v1/player-media/avatars/u%2F1", alt: "Steve" }],
    ["a uuid without a nickname", { uuid: "abc" }, { src: "https://api.tessary.net/api/v1/player-media/avatars/abc", alt: "Player" }],
    ["no uuid", { nickname: "Steve" }, "S"],
    ["no uuid and no nickname", {}, "P"],
    ["no uuid and an empty nickname", { nickname: "" }, ""],
    ["no profile", null, "P"],
  ])("with %s", async (_, profile, shown) => {
    await home({ profile });
    const box = find(".reference-profile-button > .reference-profile-button-avatar");
    const image = box.querySelector("img");
    if (typeof shown === "string") {
      expect(image).toBeNull();
      expect(box.textContent).toBe(shown);
    } else {
      expect({ src: image.getAttribute("src"), alt: image.alt }).toStrictEqual(shown);
    }
  });

  it.each([
    ["a nickname", { uuid: "u/1", nickname: "Steve" }, "S"],
    ["a Cyrillic nickname", { uuid: "u/1", nickname: "Ёжик" }, "Ё"],
    ["no nickname", { uuid: "abc" }, "P"],
  ])("falls back to the initial on a load error, with %s", async (_, profile, initial) => {
    await home({ profile });
    const box = find(".reference-profile-button > .reference-profile-button-avatar");
    await page.settle(() => box.querySelector("img").dispatchEvent(new Event("error")));
    expect(box.querySelector("img")).toBeNull();
    expect(box.textContent).toBe(initial);
  });
});

describe("the pages", () => {
  const presence = () => fake.callsOf("updateDiscordActivity").map((c) => c.args[0].details);

  it("switch by their buttons and come back by their back buttons, reporting each page to the frame", async () => {
    await home();
    fake.clear();
    const visits = [
      [".top-cabinet-button", ".overlay-page-shell .premium-profile-layout", "Viewing profile"],
      [".settings-under-play:nth-child(1)", ".settings-page-shell", "Configuring launcher"],
      [".settings-under-play:nth-child(2)", ".premium-mods-page", "Selecting mods"],
    ];
    for (const [button, shown, details] of visits) {
      await click(find(button));
      expect(find(shown)).not.toBeNull();
      expect(find(".reference-main-layout")).toBeNull();
      expect(find(".reference-topbar")).not.toBeNull();
      expect(presence().at(-1)).toBe(details);
      await click(find(".overlay-back-button"));
      expect(find(".reference-main-layout")).not.toBeNull();
      expect(presence().at(-1)).toBe("In the tessary.net launcher");
    }
    // The back buttons call nothing but the presence, and the settings page's saves its draft.
    expect(new Set(fake.names().filter((n) => n !== "getOptionalMods"))).toStrictEqual(
      new Set(["updateDiscordActivity", "saveSettings"]),
    );
    expect(fake.callsOf("saveSettings")).toHaveLength(1);
  });

  it("starts every mounting on the home page", async () => {
    await home();
    await click(find(".top-cabinet-button"));
    await signOutAndStartAgain(fake, page, { settings: SETTINGS, assemblies: ASSEMBLIES });
    expect(find(".reference-main-layout")).not.toBeNull();
  });
});

describe("the title scale", () => {
  let widths;

  beforeEach(() => {
    widths = { box: 300, text: 200 };
    vi.spyOn(HTMLElement.prototype, "clientWidth", "get").mockImplementation(function clientWidth() {
      return this.classList.contains("focus-server-logo") ? widths.box : 0;
    });
    vi.spyOn(HTMLElement.prototype, "scrollWidth", "get").mockImplementation(function scrollWidth() {
      return this.classList.contains("server-title-measure") ? widths.text : 0;
    });
  });

  const scale = () => Number(find(".focus-server-logo").style.getPropertyValue("--server-title-scale"));
  const resize = (box, text) =>
    page.settle(() => {
      widths = { box, text };
      window.dispatchEvent(new Event("resize"));
    });

  it("keeps 1 for a title that fits, shrinks to at least 0.7, and ignores changes of 0.01 or less", async () => {
    await home();
    expect(scale()).toBe(1);
    await resize(100, 200);
    expect(scale()).toBe(0.7);
    await resize(100, 125);
    expect(scale()).toBe(0.8);
    await resize(100, 124);
    expect(scale()).toBe(0.8);
    await resize(100, 90);
    expect(scale()).toBe(1);
  });

  it("measures again when the selected title changes, and keeps its value across pages", async () => {
    widths = { box: 100, text: 125 };
    await home();
    expect(scale()).toBe(0.8);
    widths = { box: 100, text: 200 };
    await click(cards()[1]);
    expect(scale()).toBe(0.7);
    await click(find(".top-cabinet-button"));
    widths = { box: 0, text: 0 };
    await click(find(".overlay-back-button"));
    expect(scale()).toBe(0.7);
  });
});
