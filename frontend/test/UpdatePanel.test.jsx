import { describe, expect, it, vi } from "vitest";
import { UPDATE_INITIAL_STATE, updateButtons, updateReducer } from "../src/screens/update/updatePanel.js";
import { click, mainPage, screenSuite, startedPage } from "./screens.jsx";

const FOUND = { currentVersion: "0.2.0", version: "0.3.0", body: "Faster installs", mandatory: false };
const OTHER = { currentVersion: "0.2.0", version: "0.4.0", body: "", mandatory: true };

const state = (updateStatus, updateInfo = null, updateError = null) => ({ updateStatus, updateInfo, updateError });

describe("the update panel's state machine", () => {
  it.each([
    ["idle", "check", state("idle"), undefined, state("checking")],
    ["error", "check", state("error", FOUND, "Update install failed"), undefined, state("checking", FOUND)],
    ["available", "check", state("available", FOUND), undefined, state("checking", FOUND)],
    ["upToDate", "check", state("upToDate"), undefined, state("checking")],
    ["checking", "check", state("checking"), undefined, state("checking")],
    ["installing", "check", state("installing", FOUND), undefined, state("installing", FOUND)],
    ["checking", "found", state("checking"), FOUND, state("available", FOUND)],
    ["checking", "none", state("checking", FOUND), undefined, state("upToDate")],
    ["checking", "checkFailed with a text", state("checking", FOUND), "Updater check failed: x", state("error", null, "Update check failed")],
    ["checking", "checkFailed with an error", state("checking"), new Error("offline"), state("error", null, "offline")],
    ["available", "install", state("available", FOUND), undefined, state("installing", FOUND)],
    ["error", "install", state("error", FOUND, "Update install failed"), undefined, state("installing", FOUND)],
    ["checking", "install", state("checking", FOUND), undefined, state("installing", FOUND)],
    ["idle without an update", "install", state("idle"), undefined, state("idle")],
    ["installing", "install", state("installing", FOUND), undefined, state("installing", FOUND)],
    ["installing", "installFailed with a text", state("installing", FOUND), "NO_UPDATE", state("error", FOUND, "Update install failed")],
    ["installing", "installFailed with an error", state("installing", FOUND), new Error("busy"), state("error", FOUND, "busy")],
    ["installing", "found (a second check)", state("installing", FOUND), OTHER, state("available", OTHER)],
  ])("%s + %s", (_, event, before, value, after) => {
    const type = event.split(" ")[0];
    expect(updateReducer(before, { type, value })).toStrictEqual(after);
  });

  it.each([
    ["idle", state("idle"), ["settings.update.check", false], null],
    ["checking", state("checking"), ["settings.update.checking", true], null],
    ["checking again", state("checking", FOUND), ["settings.update.checking", true], ["settings.update.install", false]],
    ["available", state("available", FOUND), ["settings.update.check", false], ["settings.update.install", false]],
    ["upToDate", state("upToDate"), ["settings.update.check", false], null],
    ["installing", state("installing", FOUND), ["settings.update.check", true], ["settings.update.installing", true]],
    ["error after an install", state("error", FOUND, "x"), ["settings.update.check", false], ["settings.update.install", false]],
    ["error after a check", state("error", null, "x"), ["settings.update.check", false], null],
  ])("the buttons while %s", (_, panel, check, install) => {
    const buttons = updateButtons(panel);
    expect([buttons.check.labelKey, buttons.check.disabled]).toStrictEqual(check);
    expect(buttons.install && [buttons.install.labelKey, buttons.install.disabled]).toStrictEqual(install);
  });

  it("starts idle with nothing found", () => {
    expect(UPDATE_INITIAL_STATE).toStrictEqual(state("idle"));
  });
});

describe("the update panel on the info tab", () => {
  let fake;
  let page;

  screenSuite();

  const find = (selector) => page.find(selector);
  const panel = () => find(".settings-info-copy > .settings-update-panel");
  const checkButton = () => panel().querySelector(".settings-bottom-actions.compact-submit > .settings-update-check");
  const installButton = () => panel().querySelector(".settings-bottom-actions.compact-submit > .settings-save-action");
  const lines = () => [...panel().querySelectorAll(":scope > p")].map((p) => [p.className, p.textContent]);

  async function infoTab(boot) {
    ({ fake, page } = await (boot ?? mainPage()));
    await click(find(".settings-under-play:nth-child(1)"));
    await click(find(".settings-tab-button:nth-child(2)"));
  }

  it("shows the licence, the version line, and only the title, the current version and the check before a check", async () => {
    await infoTab();
    const copy = find(".settings-inline-section.settings-info-panel > .settings-info-copy");
    expect(copy.querySelector("h3").textContent).toBe("About the launcher");
    expect([...copy.querySelectorAll(":scope > p")].map((p) => p.textContent)).toStrictEqual([
      expect.stringContaining("© Tessary"),
      expect.stringContaining("Copying"),
      expect.stringContaining("reserves the right"),
      "Version: 0.2.0",
    ]);
    expect(copy.querySelector(":scope > p:last-of-type > strong").textContent).toBe("Version:");
    expect(panel().querySelector(".micro-label").textContent).toBe("Launcher updates");
    expect([...panel().querySelector(".settings-update-current").children].map((c) => [c.tagName, c.textContent])).toStrictEqual([
      ["SPAN", "Current version"],
      ["STRONG", "0.2.0"],
    ]);
    expect(lines()).toStrictEqual([]);
    expect([checkButton().className, checkButton().textContent, checkButton().disabled]).toStrictEqual([
      "reference-secondary-button big-action settings-update-check",
      "Check for updates",
      false,
    ]);
    expect(installButton()).toBeNull();
  });

  it("shows a dash for the version when get_app_version fails", async () => {
    const started = await startedPage();
    await started.page.settle(() => {
      started.fake.resolve("getSystemMemoryMb", 8192);
      started.fake.reject("getAppVersion", "no version");
    });
    await infoTab(Promise.resolve(started));
    expect(find(".settings-info-copy > p:last-of-type").textContent).toBe("Version: —");
    expect(find(".settings-update-current strong").textContent).toBe("—");
  });

  it("checks, shows the update with its notes, and installs only on a press", async () => {
    await infoTab();
    fake.clear();
    await click(checkButton());
    expect(fake.names()).toStrictEqual(["checkLauncherUpdate"]);
    expect([checkButton().textContent, checkButton().disabled]).toStrictEqual(["Checking...", true]);
    await page.settle(() => fake.resolve("checkLauncherUpdate", { ...FOUND, mandatory: true }));
    expect(lines()).toStrictEqual([
      ["", "Update available: 0.3.0 (mandatory)"],
      ["", "What's new: Faster installs"],
    ]);
    expect([installButton().className, installButton().textContent, installButton().disabled]).toStrictEqual([
      "reference-play-button settings-save-action",
      "Install update ",
      false,
    ]);
    expect(fake.names()).toStrictEqual(["checkLauncherUpdate"]);
    await click(installButton());
    expect(fake.names()).toStrictEqual(["checkLauncherUpdate", "installLauncherUpdate"]);
    expect([installButton().textContent, installButton().disabled, checkButton().disabled]).toStrictEqual([
      "Installing... ",
      true,
      true,
    ]);
    // The install going through changes nothing: the launcher ends.
    await page.settle(() => fake.resolve("installLauncherUpdate"));
    expect(installButton().textContent).toBe("Installing... ");
  });

  it("keeps the earlier result while a second check runs, and drops it when that finds nothing", async () => {
    await infoTab();
    await click(checkButton());
    await page.settle(() => fake.resolve("checkLauncherUpdate", FOUND));
    await click(checkButton());
    expect(lines()).toStrictEqual([["", "What's new: Faster installs"]]);
    expect(installButton()).not.toBeNull();
    await page.settle(() => fake.resolve("checkLauncherUpdate", null));
    expect(lines()).toStrictEqual([["", "No updates found"]]);
    expect(installButton()).toBeNull();
  });

  it("shows the fixed English texts of failures in every language, and lets the player try again", async () => {
    await infoTab(mainPage({ settings: { language: "ru", ramMb: 4096, gameDirectory: "/g" } }));
    await click(checkButton());
    await page.settle(() => fake.reject("checkLauncherUpdate", "Updater public key is not configured."));
    expect(lines()).toStrictEqual([["settings-update-error", "Update check failed"]]);
    await click(checkButton());
    await page.settle(() => fake.resolve("checkLauncherUpdate", { ...FOUND, body: null }));
    expect(lines()).toStrictEqual([["", "Доступно обновление: 0.3.0"]]);
    await click(installButton());
    await page.settle(() => fake.reject("installLauncherUpdate", "Minecraft уже запущен. Закройте игру перед обновлением лаунчера."));
    expect(lines()).toStrictEqual([["settings-update-error", "Update install failed"]]);
    expect([checkButton().disabled, installButton().disabled, installButton().textContent]).toStrictEqual([
      false,
      false,
      "Установить обновление ",
    ]);
  });

  it("shows the install's progress while it runs, and ends its card as failed when it fails", async () => {
    await infoTab();
    await click(checkButton());
    await page.settle(() => fake.resolve("checkLauncherUpdate", FOUND));
    const installing = { stage: "update", percent: 100, detail: "Устанавливаем обновление лаунчера", speed: null };
    // A report before the press is not the panel's: it shows nothing.
    await page.settle(() => page.store.getState().handleLauncherProgress(installing));
    expect(find(".launcher-progress-card")).toBeNull();
    await click(installButton());
    await page.settle(() => page.store.getState().handleLauncherProgress(installing));
    expect(find(".launcher-progress-card.complete .launcher-progress-detail").textContent).toBe(
      "Устанавливаем обновление лаунчера",
    );
    await page.settle(() => fake.reject("installLauncherUpdate", "the installer could not be started"));
    // The card is taken from the host's latest report.
    await page.settle(() => fake.resolve("getLauncherProgress", installing));
    expect(find(".launcher-progress-card.failed .launcher-progress-percent").textContent).toBe("Failed");
    await page.settle(() => page.store.getState().handleLauncherProgress(installing));
    expect(find(".launcher-progress-card.failed")).not.toBeNull();
    await page.settle(() => vi.advanceTimersByTime(3200));
    expect(find(".launcher-progress-card")).toBeNull();
    expect(installButton().disabled).toBe(false);
  });

  it("keeps its state across tabs and visits of the settings page", async () => {
    await infoTab();
    await click(checkButton());
    await click(find(".settings-tab-button"));
    await click(find(".overlay-back-button"));
    await page.settle(() => fake.resolve("checkLauncherUpdate", FOUND));
    await click(find(".settings-under-play:nth-child(1)"));
    expect(find(".settings-update-panel")).toBeNull();
    await click(find(".settings-tab-button:nth-child(2)"));
    expect(lines()[0]).toStrictEqual(["", "Update available: 0.3.0"]);
  });
});
