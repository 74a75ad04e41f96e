import { describe, expect, it, vi } from "vitest";
import {
  ceilingFromMemory,
  scaleLabels,
  scaleMarks,
  sliderFill,
  sliderMaximum,
  sliderValue,
} from "../src/screens/settings/memorySlider.js";
import { isDebugTabKey } from "../src/screens/settings/useSettingsDraft.js";
import { flush, SETTINGS } from "./fakeApi.js";
import { click, mainPage, press, screenSuite, startedPage, texts, typeInto } from "./screens.jsx";

describe("the memory slider's figures", () => {
  it.each([
    [8192, 8192, ["1", "1", "2", "3", "5", "6", "7", "8"]],
    [16384, 16384, ["1", "2", "5", "7", "9", "11", "14", "16"]],
    [1000, 2048, ["1", "1", "1", "1", "1", "1", "2", "2"]],
    [8000, 7936, ["1", "1", "2", "3", "4", "6", "7", "8"]],
  ])("a ceiling of %i gives a maximum of %i and the scale %j", (ceiling, maximum, scale) => {
    expect(sliderMaximum(ceiling)).toBe(maximum);
    expect(scaleLabels("en", maximum)).toStrictEqual(scale.map((gb) => `${gb} GB`));
  });

  it.each([
    [4096, 8192, 4096, 43],
    [1024, 8192, 1024, 0],
    [8192, 8192, 8192, 100],
    [12000, 8192, 8192, 100],
    [512, 8192, 512, -7],
    [undefined, 8192, 4096, 43],
    [2048, 2048, 2048, 100],
  ])("ramMb %j on a slider to %i sits at %i with a fill of %i %%", (ramMb, maximum, value, fill) => {
    expect(sliderValue(ramMb, maximum)).toBe(value);
    expect(sliderFill(value, maximum)).toBe(fill);
  });

  it.each([
    [16384, 8192, 16384],
    [16000.5, 8192, 15872],
    [1000, 8192, 2048],
    [0, 4096, 4096],
    [-5, 4096, 4096],
    [Infinity, 4096, 4096],
    [Number.NaN, 4096, 4096],
    ["16384", 4096, 4096],
    [null, 4096, 4096],
  ])("a memory answer of %j over a ceiling of %i gives %i", (answer, current, ceiling) => {
    expect(ceilingFromMemory(answer, current)).toBe(ceiling);
  });

  it.each([
    [8192, [0, 0, 1, 2, 4, 5, 6, 7].map((n) => n / 7)],
    [16384, [0, 1, 4, 6, 8, 10, 13, 15].map((n) => n / 15)],
    [2048, [0, 0, 0, 0, 0, 0, 1, 1]],
  ])("places each label of a slider to %i at its value", (maximum, places) => {
    const marks = scaleMarks("en", maximum);
    expect(marks.map((m) => m.text)).toStrictEqual(scaleLabels("en", maximum));
    marks.forEach((mark, i) => expect(mark.at).toBeCloseTo(places[i], 10));
  });

  it("writes the scale's unit in the language", () => {
    expect(scaleLabels("ru", 8192)[7]).toBe("8 ГБ");
    expect(scaleLabels("uk", 8192)[0]).toBe("1 ГБ");
  });
});

describe("the debug-tab key", () => {
  const inside = (tag) => {
    const element = document.createElement(tag);
    const inner = document.createElement("span");
    element.append(inner);
    return inner;
  };
  it.each([
    ["d on the page", { key: "d" }, document.body, true],
    ["D with Shift", { key: "D", shiftKey: true }, document.body, true],
    ["another letter", { key: "x" }, document.body, false],
    ["d with Ctrl", { key: "d", ctrlKey: true }, document.body, false],
    ["d with Alt", { key: "d", altKey: true }, document.body, false],
    ["d with Meta", { key: "d", metaKey: true }, document.body, false],
    ["d in an input", { key: "d" }, document.createElement("input"), false],
    ["d in a text area", { key: "d" }, document.createElement("textarea"), false],
    ["d in a select", { key: "d" }, document.createElement("select"), false],
    ["d on a button's icon", { key: "d" }, inside("button"), false],
    ["a key without a name", {}, document.body, false],
  ])("%s toggles: %s", (_, init, target, toggles) => {
    expect(isDebugTabKey({ ctrlKey: false, altKey: false, metaKey: false, ...init, target })).toBe(toggles);
  });
});

describe("the settings page", () => {
  let fake;
  let page;

  screenSuite();

  const ASSEMBLIES = [{ name: "survival", serverName: "Survival" }, { name: "creative" }];

  async function settingsPage({ settings = SETTINGS, memory = 8192, assemblies = ASSEMBLIES } = {}) {
    ({ fake, page } = await mainPage({ settings, memory, assemblies }));
    await openSettings();
  }

  const openSettings = () => click(find(".settings-under-play:nth-child(1)"));
  const find = (selector) => page.find(selector);
  const slider = () => find(".memory-slider-card > input[type=range]");
  const folder = () => find(".settings-folder-actions > input");
  const [chooseFolder, resetFolder] = [1, 2].map((n) => () => find(`.settings-folder-links > .settings-inline-link:nth-child(${n})`));
  const tabs = () => [...page.container.querySelectorAll(".settings-tabs-row > .settings-tab-button")].map((b) => [b.textContent, b.className]);
  const saveButton = () => find(".settings-bottom-actions > .settings-save-action");
  const cancelButton = () => find(".settings-bottom-actions > .big-action");

  async function moveSlider(value) {
    await typeInto(slider(), String(value));
  }

  it("shows the system tab: memory, folder, assembly reset, the two options", async () => {
    await settingsPage();
    const shell = find("section.overlay-page-shell.settings-page-shell.page-transition");
    const card = shell.querySelector(":scope > .overlay-page-card.settings-reference-layout.settings-page-scroll");
    const panel = card.querySelector(":scope > section.settings-unified-panel");
    expect(panel.hasAttribute("data-drag-region")).toBe(true);
    const head = panel.querySelector(".settings-unified-head");
    expect([head.querySelector(".micro-label").textContent, head.querySelector("h2").textContent]).toStrictEqual([
      "System configuration",
      "Launcher settings",
    ]);
    expect(tabs()).toStrictEqual([
      ["System", "settings-tab-button active"],
      ["Information", "settings-tab-button"],
    ]);
    const memory = panel.querySelector(".settings-unified-sections > .settings-inline-section.settings-memory-panel");
    expect(memory.querySelector(".settings-memory-head h2").textContent).toBe("Allocated 4096 MB");
    expect(memory.querySelector(".settings-memory-head h2 > span").textContent).toBe("4096 MB");
    expect(memory.querySelector(".settings-memory-badge").textContent).toBe("4 GB");
    expect([slider().min, slider().max, slider().step, slider().value]).toStrictEqual(["1024", "8192", "256", "4096"]);
    expect(slider().style.getPropertyValue("--ram-fill")).toBe("43%");
    expect(texts(memory, ".memory-scale-row > span")).toStrictEqual(["1", "1", "2", "3", "5", "6", "7", "8"].map((g) => `${g} GB`));
    // At 4096 MB the thumb stands right of "3 GB" and left of "5 GB", as the labels do.
    const places = [...memory.querySelectorAll(".memory-scale-row > span")].map((s) => Number(s.style.getPropertyValue("--scale-at")));
    expect(places[3]).toBeLessThan((4096 - 1024) / (8192 - 1024));
    expect(places[4]).toBeGreaterThan((4096 - 1024) / (8192 - 1024));
    expect(places[7]).toBe(1);
    expect([folder().value, folder().placeholder]).toStrictEqual(["/home/steve/.tessary", "Path to the game folder"]);
    expect(texts(panel, ".settings-folder-links > button")).toStrictEqual(["Choose folder", "Reset"]);
    const reset = panel.querySelector(".settings-inline-section.settings-reset-card");
    expect(reset.querySelector(".micro-label").textContent).toBe("Build reset");
    expect(reset.querySelector("h3").textContent).toBe("Build reset (Survival)");
    expect(reset.querySelector(".settings-folder-actions > .reference-secondary-button").disabled).toBe(false);
    const options = [...panel.querySelectorAll(".settings-inline-grid > .settings-option-card")];
    expect(options.map((o) => [o.tagName, o.className])).toStrictEqual([
      ["BUTTON", "settings-option-card active"],
      ["DIV", "settings-option-card static-card"],
    ]);
    expect(options[0].querySelector(".settings-option-topline > .settings-option-state").textContent).toBe("Enabled");
    expect(options[1].querySelector(".settings-meta-label").textContent).toBe("Interface language");
    expect(options[1].querySelector("strong").textContent).toBe("EN");
    expect([...options[1].querySelectorAll(".settings-language-switcher > .settings-language-button")].map((b) => [b.textContent, b.className]))
      .toStrictEqual([
        ["Русский", "settings-language-button"],
        ["Українська", "settings-language-button"],
        ["English", "settings-language-button active"],
      ]);
    expect(texts(shell, ":scope > .settings-bottom-actions > button")).toStrictEqual(["Cancel", "Save "]);
  });

  it("rejected memory detection leaves the slider at 8192; an unusable answer keeps the ceiling", async () => {
    ({ fake, page } = await startedPage({ settings: SETTINGS, assemblies: ASSEMBLIES }));
    await page.settle(() => {
      fake.reject("getSystemMemoryMb", "failed");
      fake.resolve("getAppVersion", "0.2.0");
    });
    await openSettings();
    expect(slider().max).toBe("8192");
    expect(texts(page.container, ".memory-scale-row > span")[7]).toBe("8 GB");
  });

  it("moves the slider into the draft and saves at most the slider's end", async () => {
    await settingsPage({ settings: { ...SETTINGS, ramMb: 12000 } });
    // Heading and badge show the stored value; the slider sits at its end.
    expect(find(".settings-memory-head h2 span").textContent).toBe("12000 MB");
    expect(find(".settings-memory-badge").textContent).toBe("12 GB");
    expect(slider().value).toBe("8192");
    fake.clear();
    await click(saveButton());
    expect(fake.pending("saveSettings").args[0]).toStrictEqual({ ...SETTINGS, ramMb: 8192 });
    expect(find(".reference-main-layout")).not.toBeNull();
    await page.settle(() => fake.resolve("saveSettings"));
    expect(page.store.getState().settings).toStrictEqual({ ...SETTINGS, ramMb: 8192 });

    await openSettings();
    await moveSlider(2048);
    expect(find(".settings-memory-head h2 span").textContent).toBe("2048 MB");
    expect(slider().style.getPropertyValue("--ram-fill")).toBe("14%");
    fake.clear();
    await click(saveButton());
    expect(fake.pending("saveSettings").args[0]).toStrictEqual({ ...SETTINGS, ramMb: 2048, autoRam: false });
  });

  it("keeps a stored amount below the slider's start through a save", async () => {
    await settingsPage({ settings: { ...SETTINGS, ramMb: 512 } });
    expect(find(".settings-memory-head h2 span").textContent).toBe("512 MB");
    fake.clear();
    await click(saveButton());
    expect(fake.pending("saveSettings").args[0].ramMb).toBe(512);
  });

  it("picks a folder from the dialog, keeps the field on a cancel or a failure, and resets to the stored folder", async () => {
    await settingsPage();
    fake.clear();
    await click(chooseFolder());
    expect(fake.pending("pickGameDirectory").args).toStrictEqual(["/home/steve/.tessary"]);
    await page.settle(() => fake.resolve("pickGameDirectory", "/data/games"));
    expect(folder().value).toBe("/data/games");
    await click(chooseFolder());
    expect(fake.pending("pickGameDirectory").args).toStrictEqual(["/data/games"]);
    await page.settle(() => fake.resolve("pickGameDirectory", null));
    await click(chooseFolder());
    await page.settle(() => fake.resolve("pickGameDirectory", ""));
    await click(chooseFolder());
    await page.settle(() => fake.reject("pickGameDirectory", "dialog failed"));
    expect(folder().value).toBe("/data/games");
    await click(resetFolder());
    expect(folder().value).toBe("/home/steve/.tessary");
    // An empty field asks the dialog with the stored folder, and saves empty.
    await typeInto(folder(), "");
    await click(chooseFolder());
    expect(fake.pending("pickGameDirectory").args).toStrictEqual(["/home/steve/.tessary"]);
    fake.clear();
    await click(saveButton());
    expect(fake.pending("saveSettings").args[0].gameDirectory).toBe("");
  });

  const resetButton = () => find(".settings-reset-card .reference-secondary-button");
  const dialog = () => find(".confirm-modal-backdrop");

  it("asks before a reset, naming the assembly by its name, with Cancel focused; Cancel, Escape and the backdrop keep everything", async () => {
    await settingsPage();
    fake.clear();
    await click(resetButton());
    expect(dialog()).not.toBeNull();
    const card = dialog().querySelector(".confirm-modal-card");
    expect(card.getAttribute("role")).toBe("alertdialog");
    expect([...card.children].map((e) => e.textContent)).toStrictEqual([
      "Reset the build?",
      "survival",
      "The build's downloaded files, its chosen optional mods, and the worlds and game settings in its folder are deleted. This cannot be undone.",
      "CancelReset build",
    ]);
    expect(document.activeElement).toBe(card.querySelector(".confirm-cancel"));
    await click(card.querySelector(".confirm-cancel"));
    expect(dialog()).toBeNull();
    await click(resetButton());
    await press(document.body, { key: "Escape" });
    expect(dialog()).toBeNull();
    await click(resetButton());
    await click(dialog().querySelector("p"));
    expect(dialog()).not.toBeNull();
    await click(dialog());
    expect(dialog()).toBeNull();
    expect(fake.callsOf("resetAssemblyFiles")).toHaveLength(0);
  });

  it.each([
    ["ru", "Сбросить сборку?", "Отмена"],
    ["uk", "Скинути збірку?", "Скасувати"],
  ])("asks in %s", async (language, title, cancel) => {
    await settingsPage({ settings: { ...SETTINGS, language } });
    await click(resetButton());
    expect(dialog().querySelector("h2").textContent).toBe(title);
    expect(dialog().querySelector(".confirm-cancel").textContent).toBe(cancel);
    expect(dialog().querySelector("p").textContent).toMatch(/\S/);
  });

  it("saves the folder as typed and resets the assembly in the unsaved folder once confirmed", async () => {
    await settingsPage();
    await typeInto(folder(), "  /mnt/other ");
    fake.clear();
    await click(resetButton());
    expect(fake.callsOf("resetAssemblyFiles")).toHaveLength(0);
    await click(find(".confirm-danger"));
    expect(dialog()).toBeNull();
    expect(fake.pending("resetAssemblyFiles").args).toStrictEqual([page.store.getState().assemblies[0], "  /mnt/other "]);
    // No busy state: a second confirmed press sends a second reset.
    await click(resetButton());
    await click(find(".confirm-danger"));
    expect(fake.callsOf("resetAssemblyFiles")).toHaveLength(2);
    await page.settle(() => fake.resolve("resetAssemblyFiles"));
    expect(page.store.getState().notice).toStrictEqual({ type: "success", message: "Build reset completed" });
    await click(saveButton());
    expect(fake.pending("saveSettings").args[0].gameDirectory).toBe("  /mnt/other ");
  });

  it("disables the assembly reset and drops the name from its heading without a selected assembly", async () => {
    await settingsPage();
    await page.settle(() => page.store.setState({ selectedProfile: null }));
    const reset = find(".settings-reset-card");
    expect(reset.querySelector("h3").textContent).toBe("Build reset");
    expect(reset.querySelector(".reference-secondary-button").disabled).toBe(true);
    await page.settle(() => page.store.setState({ selectedProfile: { name: "creative", serverName: null } }));
    expect(reset.querySelector("h3").textContent).toBe("Build reset (creative)");
  });

  it("cancels back to the stored record", async () => {
    await settingsPage();
    await click(find(".settings-language-button"));
    await typeInto(folder(), "/tmp/x");
    await click(find(".settings-option-card"));
    // The whole main screen follows the draft's language at once.
    expect(find(".settings-unified-head h2").textContent).toBe("Настройки лаунчера");
    expect(find(".top-help-button").textContent).toBe("Помощь");
    fake.clear();
    await click(cancelButton());
    expect(fake.names()).toStrictEqual(["updateDiscordActivity"]);
    expect(find(".bottom-play-button").textContent).toBe("Start game ");
    await openSettings();
    expect([folder().value, find(".settings-option-state").textContent]).toStrictEqual(["/home/steve/.tessary", "Enabled"]);
  });

  it.each([
    ["en", "Save and go back"],
    ["ru", "Сохранить и вернуться"],
    ["uk", "Зберегти й повернутися"],
  ])("in %s the header button %j saves the draft like Save and goes back", async (language, label) => {
    await settingsPage({ settings: { ...SETTINGS, language } });
    expect(find(".overlay-back-button").textContent).toBe(label);
    await click(find(".settings-language-button"));
    await typeInto(folder(), "/tmp/x");
    await click(find(".settings-option-card"));
    fake.clear();
    await click(find(".overlay-back-button"));
    const record = { ...SETTINGS, language: "ru", gameDirectory: "/tmp/x", hideLauncherOnGameStart: false };
    expect(fake.pending("saveSettings").args).toStrictEqual([record]);
    expect(find(".bottom-play-button").textContent).toBe("Начать играть ");
    await page.settle(() => fake.resolve("saveSettings"));
    expect(page.store.getState().settings).toStrictEqual(record);
    await openSettings();
    expect([folder().value, find(".settings-option-state").textContent]).toStrictEqual(["/tmp/x", "Выключено"]);
  });

  it.each([
    ["ru", "RU"],
    ["uk", "UA"],
    ["en", "EN"],
  ])("names the stored language %s as %s on the language card", async (language, badge) => {
    await settingsPage({ settings: { ...SETTINGS, language } });
    expect(find(".settings-option-card.static-card strong").textContent).toBe(badge);
  });

  it("shows another stored language upper-cased, with no active button and Russian texts", async () => {
    await settingsPage({ settings: { ...SETTINGS, language: "de" } });
    expect(find(".settings-option-card.static-card strong").textContent).toBe("DE");
    expect(page.container.querySelectorAll(".settings-language-button.active")).toHaveLength(0);
    expect(find(".settings-unified-head h2").textContent).toBe("Настройки лаунчера");
    await click(find(".settings-language-button:nth-child(2)"));
    expect(find(".settings-option-card.static-card strong").textContent).toBe("UA");
  });

  it("saves the whole draft, replaces the store's record and the draft, and goes home at once", async () => {
    await settingsPage();
    await click(find(".settings-language-button:nth-child(2)"));
    await click(find(".settings-option-card"));
    fake.clear();
    await click(saveButton());
    const record = { ...SETTINGS, language: "uk", hideLauncherOnGameStart: false };
    expect(fake.names()).toStrictEqual(["saveSettings", "updateDiscordActivity"]);
    expect(fake.pending("saveSettings").args).toStrictEqual([record]);
    expect(find(".reference-main-layout")).not.toBeNull();
    await page.settle(() => fake.resolve("saveSettings"));
    expect(page.store.getState().settings).toStrictEqual(record);
    expect(page.store.getState().debugLines.at(-1)).toMatch(/\[settings\] saved lang=uk dir=\/home\/steve\/\.tessary$/);
    // A failed save keeps the draft's values on the page, with the store's notice.
    await openSettings();
    await click(find(".settings-language-button:nth-child(3)"));
    await click(saveButton());
    await page.settle(() => fake.reject("saveSettings", "failed to write settings.json"));
    expect(page.store.getState().settings.language).toBe("uk");
    expect(page.store.getState().notice).toStrictEqual({ type: "error", message: "failed to write settings.json" });
    await openSettings();
    expect(find(".settings-language-button.active").textContent).toBe("English");
  });

  it("opens the debug tab with its key and closes it again, but not from a field or a button", async () => {
    await settingsPage();
    const event = await press(document.body, { key: "d" });
    expect(event.defaultPrevented).toBe(true);
    expect(tabs()).toStrictEqual([
      ["System", "settings-tab-button"],
      ["Information", "settings-tab-button"],
      ["Debug", "settings-tab-button active"],
    ]);
    const cards = [...page.container.querySelectorAll(".settings-inline-grid.settings-debug-grid > .settings-option-card")];
    expect(cards.map((c) => c.className)).toStrictEqual([
      "settings-option-card",
      ...Array(4).fill("settings-option-card static-card"),
    ]);
    expect(cards[0].querySelector(".settings-option-state").textContent).toBe("Disabled");
    expect(cards.slice(1).map((c) => [...c.children].map((e) => e.textContent))).toStrictEqual([
      ["Build", "survival", "The build selected on the home screen."],
      ["Memory", "4096 MB", "The memory Java gets at launch."],
      ["Path", "/home/steve/.tessary", "The folder the game files are installed into."],
      ["Flags", "hideLauncherOnGameStart=1", "The debug tab was opened with the D key."],
    ]);
    await click(cards[0]);
    expect(find(".settings-debug-grid .settings-option-card").className).toBe("settings-option-card active");
    // The key typed into a field or on a focused button does nothing.
    await click(find(".settings-tab-button"));
    await press(find(".settings-tab-button"), { key: "d" });
    await press(folder(), { key: "D" });
    expect(tabs()).toHaveLength(3);
    await press(document.body, { key: "D", shiftKey: true });
    expect(tabs()).toStrictEqual([
      ["System", "settings-tab-button active"],
      ["Information", "settings-tab-button"],
    ]);
    // A second press on the info tab hides the debug tab and stays there.
    await press(document.body, { key: "d" });
    await click(find(".settings-tab-button:nth-child(2)"));
    await press(document.body, { key: "d" });
    expect(tabs()).toStrictEqual([
      ["System", "settings-tab-button"],
      ["Information", "settings-tab-button active"],
    ]);
    // The debug console option is in the draft and is saved.
    fake.clear();
    await click(saveButton());
    expect(fake.pending("saveSettings").args[0].debugConsoleEnabled).toBe(true);
  });

  it("starts each visit on the system tab without the debug tab, and listens to no key elsewhere", async () => {
    await settingsPage();
    await press(document.body, { key: "d" });
    await click(find(".overlay-back-button"));
    const event = await press(document.body, { key: "d" });
    expect(event.defaultPrevented).toBe(false);
    await openSettings();
    expect(tabs()).toStrictEqual([
      ["System", "settings-tab-button active"],
      ["Information", "settings-tab-button"],
    ]);
    await flush();
  });

  it("shows the typed folder on the debug tab, or the draft's folder while the field is empty", async () => {
    await settingsPage();
    await typeInto(folder(), "");
    await press(document.body, { key: "d" });
    expect(find(".settings-debug-grid .settings-option-card:nth-child(4) strong").textContent).toBe("/home/steve/.tessary");
  });
});
