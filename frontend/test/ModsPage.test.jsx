import { describe, expect, it, vi } from "vitest";
import { click, mainPage, screenSuite, texts } from "./screens.jsx";

const ASSEMBLIES = [
  { name: "survival", serverName: "Survival" },
  { name: "creative" },
];
const MODS = [
  { id: "jei", title: "JEI", category: "Utility", description: "Recipes", imageUrl: "https://cdn.tessary.net/jei.png", files: [] },
  { id: "map", title: "Map", category: null, description: null, imageUrl: "", files: [] },
  { id: "hud", title: "HUD", category: "", description: "", files: [] },
];

let fake;
let page;

screenSuite();

const find = (selector) => page.find(selector);
const modsCards = () => [...page.container.querySelectorAll(".premium-mods-grid > label.premium-mod-card")];
const placeholder = () => find(".premium-mods-grid > .premium-mod-placeholder");
const saveButton = () => find(".premium-mods-footer > .reference-secondary-button");
const savedLine = () => find(".premium-mods-footer > .premium-mods-saved")?.textContent ?? null;
const ticks = () => modsCards().map((card) => card.querySelector("input[type=checkbox]").checked);

async function modsPage(assemblies = ASSEMBLIES) {
  ({ fake, page } = await mainPage({ assemblies }));
  fake.clear();
  await click(find(".settings-under-play:nth-child(2)"));
}

const loaded = (view) => page.settle(() => fake.resolve("getOptionalMods", view));

async function toggle(index) {
  await click(modsCards()[index].querySelector("input"));
}

async function save() {
  await click(saveButton());
}

describe("the optional mods page", () => {
  it("loads the selected assembly's mods on entry and shows the loading placeholder meanwhile", async () => {
    await modsPage();
    expect(fake.pending("getOptionalMods").args).toStrictEqual([page.store.getState().assemblies[0]]);
    const shell = find("section.overlay-page-shell.page-transition");
    expect(shell.querySelector(".overlay-back-button").textContent).toBe("Back to the launcher");
    const hero = shell.querySelector(".overlay-page-card.premium-mods-layout.premium-mods-page > .premium-mods-hero");
    expect([hero.querySelector(".micro-label").textContent, hero.querySelector("h2").textContent]).toStrictEqual([
      "Optional mods",
      "Make the build your own",
    ]);
    expect(texts(hero, ".premium-mods-hero-badge > *")).toStrictEqual(["Current server", "Survival"]);
    expect([placeholder().className, placeholder().textContent]).toStrictEqual([
      "premium-mod-placeholder",
      "Loading mods list...",
    ]);
    expect(saveButton().disabled).toBe(true);
    expect(saveButton().textContent).toBe("Save selection");
  });

  it("shows a card per mod with its tick, fallbacks only for missing values, and a checked image address", async () => {
    await modsPage();
    await loaded({ mods: MODS, selected: ["map", "gone"] });
    expect(modsCards().map((c) => c.className)).toStrictEqual(["premium-mod-card", "premium-mod-card selected", "premium-mod-card"]);
    expect(modsCards().map((c) => [...c.querySelectorAll(".premium-mod-card-head > *, p")].map((e) => e.textContent))).toStrictEqual([
      ["JEI", "Utility", "Recipes"],
      ["Map", "Uncategorised", "No description."],
      ["HUD", "", ""],
    ]);
    expect(modsCards().map((c) => c.style.backgroundImage)).toStrictEqual(['url("https://cdn.tessary.net/jei.png")', "", ""]);
    expect(ticks()).toStrictEqual([false, true, false]);
    expect(saveButton().disabled).toBe(false);
  });

  it("toggles in insertion order and saves the ids that no card shows as well", async () => {
    await modsPage();
    await loaded({ mods: MODS, selected: ["map", "gone"] });
    await toggle(0);
    await toggle(1);
    await toggle(1);
    // A click on the card's text toggles too: the card is the checkbox's label.
    await click(modsCards()[2].querySelector("p"));
    expect(ticks()).toStrictEqual([true, true, true]);
    fake.clear();
    await save();
    expect(fake.pending("saveOptionalMods").args).toStrictEqual([
      page.store.getState().assemblies[0],
      ["gone", "jei", "map", "hud"],
    ]);
    expect(savedLine()).toBeNull();
    await page.settle(() => fake.resolve("saveOptionalMods"));
    expect(savedLine()).toBe("Mods selection saved.");
    expect(find(".premium-mods-saved").className).toBe("premium-mods-saved");
  });

  it("sends one save per press, and shows the failure of a save as a command text would not", async () => {
    await modsPage();
    await loaded({ mods: MODS, selected: [] });
    await save();
    await save();
    expect(fake.callsOf("saveOptionalMods")).toHaveLength(2);
    await page.settle(() => fake.reject("saveOptionalMods", "failed to save optional mods selection"));
    expect(savedLine()).toBe("Failed to save");
    await page.settle(() => fake.resolve("saveOptionalMods"));
    expect(savedLine()).toBe("Mods selection saved.");
  });

  it("shows the load's failure in the error placeholder and keeps the save button off", async () => {
    await modsPage();
    await page.settle(() => fake.reject("getOptionalMods", "optional mods request failed with status 404 Not Found"));
    expect([placeholder().className, placeholder().textContent]).toStrictEqual([
      "premium-mod-placeholder error",
      "Failed to load mods",
    ]);
    // A save now would store an empty list over the player's choice.
    expect(saveButton().disabled).toBe(true);
    await click(saveButton());
    expect(fake.callsOf("saveOptionalMods")).toHaveLength(0);
  });

  it("shows an error object's own message", async () => {
    await modsPage();
    await page.settle(() => fake.reject("getOptionalMods", new Error("mods offline")));
    expect(placeholder().textContent).toBe("mods offline");
  });

  it("shows the empty placeholder for an assembly without mods, and 'Tessary' without a server name", async () => {
    await modsPage([{ name: "creative" }]);
    await loaded({ mods: [], selected: [] });
    expect(placeholder().textContent).toBe("No optional mods for this server.");
    expect(find(".premium-mods-hero-badge strong").textContent).toBe("Tessary");
  });

  it("reloads on every entry, dropping ticks that were not saved and the last message", async () => {
    await modsPage();
    await loaded({ mods: MODS, selected: [] });
    await toggle(0);
    await save();
    await page.settle(() => fake.resolve("saveOptionalMods"));
    await toggle(1);
    await click(find(".overlay-back-button"));
    await click(find(".settings-under-play:nth-child(2)"));
    expect(savedLine()).toBeNull();
    expect(placeholder().textContent).toBe("Loading mods list...");
    await loaded({ mods: MODS, selected: ["jei"] });
    expect(ticks()).toStrictEqual([true, false, false]);
  });

  it("lets the reply that arrives last decide between two loads of one assembly", async () => {
    await modsPage();
    await click(find(".overlay-back-button"));
    await click(find(".settings-under-play:nth-child(2)"));
    const [first, second] = fake.callsOf("getOptionalMods");
    await page.settle(() => second.resolve({ mods: MODS, selected: ["map"] }));
    expect(ticks()).toStrictEqual([false, true, false]);
    await page.settle(() => first.resolve({ mods: MODS.slice(0, 1), selected: ["jei"] }));
    expect(ticks()).toStrictEqual([true]);
  });

  it("drops a late reply for an assembly that is no longer the one loaded", async () => {
    await modsPage();
    const first = fake.callsOf("getOptionalMods")[0];
    await click(find(".overlay-back-button"));
    await click(find(".reference-server-card:nth-child(2)"));
    await click(find(".settings-under-play:nth-child(2)"));
    const second = fake.callsOf("getOptionalMods")[1];
    expect(second.args[0].name).toBe("creative");
    // The survival list arrives late: it neither shows nor ends the loading.
    await page.settle(() => first.resolve({ mods: MODS, selected: ["jei", "map"] }));
    expect(placeholder().textContent).toBe("Loading mods list...");
    await page.settle(() => second.resolve({ mods: MODS.slice(2), selected: [] }));
    expect(ticks()).toStrictEqual([false]);
    await page.settle(() => first.reject("late"));
    expect(placeholder()).toBeNull();
    fake.clear();
    await save();
    expect(fake.pending("saveOptionalMods").args).toStrictEqual([page.store.getState().assemblies[1], []]);
  });

  it("loads again while shown when the language changes", async () => {
    await modsPage();
    await loaded({ mods: MODS, selected: [] });
    await page.settle(() => page.store.setState({ settings: { ...page.store.getState().settings, language: "uk" } }));
    expect(fake.callsOf("getOptionalMods")).toHaveLength(2);
    expect(placeholder().textContent).toBe("Завантажуємо список модів...");
  });
});
