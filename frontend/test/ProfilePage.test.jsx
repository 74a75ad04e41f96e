import { describe, expect, it, vi } from "vitest";
import { balanceText, donateRoleRows } from "../src/screens/profile/donateRoles.js";
import { click, mainPage, screenSuite, texts } from "./screens.jsx";

const FALLBACK_ROW = { roleTitle: "Player", serverName: "Server #-", expiresAt: "No expiry" };

describe("donateRoleRows", () => {
  it.each([
    [
      "a full entry",
      { role_title: "VIP", server_name: "Survival", server_id: 3, expires_at: "2026-01-01T00:00:00Z" },
      { roleTitle: "VIP", serverName: "Survival", expiresAt: "2026-01-01T00:00:00Z" },
    ],
    [
      "an empty server name, id 3 and a null expiry",
      { role_title: "VIP", server_name: "", server_id: 3, expires_at: null },
      { roleTitle: "VIP", serverName: "Server #3", expiresAt: "No expiry" },
    ],
    ["a numeric title and no server", { role_title: 7 }, FALLBACK_ROW],
    ["an empty title", { role_title: "", server_id: "eu-1" }, { roleTitle: "", serverName: "Server #eu-1", expiresAt: "No expiry" }],
    ["an empty expiry", { role_title: "X", expires_at: "" }, { roleTitle: "X", serverName: "Server #-", expiresAt: "No expiry" }],
    ["a null entry", null, FALLBACK_ROW],
    ["a number", 5, FALLBACK_ROW],
    ["a text", "VIP", FALLBACK_ROW],
    ["a flag", true, FALLBACK_ROW],
    ["a list", [{ role_title: "VIP" }], FALLBACK_ROW],
  ])("%s", (_, entry, row) => {
    expect(donateRoleRows([entry], "en")).toStrictEqual([row]);
  });

  it.each([
    ["null", null],
    ["missing", undefined],
    ["not a list", { role_title: "VIP" }],
    ["empty", []],
  ])("gives no rows for a list that is %s", (_, roles) => {
    expect(donateRoleRows(roles, "en")).toStrictEqual([]);
  });

  it("keeps the list's order, expired entries included, and writes the fallbacks in the language", () => {
    const rows = donateRoleRows([{ role_title: "B", expires_at: "2000-01-01" }, { role_title: "A" }], "ru");
    expect(rows.map((r) => r.roleTitle)).toStrictEqual(["B", "A"]);
    expect(rows[1]).toStrictEqual({ roleTitle: "A", serverName: "Сервер #-", expiresAt: "Бессрочно" });
  });
});

describe("balanceText", () => {
  it.each([
    [150.0, "150"],
    [12.5, "12.5"],
    [0, "0"],
    [null, "0"],
    [undefined, "0"],
    [1000000, "1000000"],
    [1e21, "1000000000000000000000"],
    [1.25e22, "12500000000000000000000"],
    [1e-7, "0.0000001"],
    [-1.5e-7, "-0.00000015"],
    [0.000001, "0.000001"],
  ])("%j shows as %j", (money, shown) => {
    expect(balanceText(money)).toBe(shown);
  });
});

describe("the profile page", () => {
  let fake;
  let page;

  screenSuite();

  async function profilePage(profile, assemblies = [{ name: "survival", serverName: "Survival" }]) {
    ({ fake, page } = await mainPage({ profile, assemblies }));
    await click(page.find(".top-cabinet-button"));
  }

  const find = (selector) => page.find(selector);

  it("shows the account as the web API sent it", async () => {
    await profilePage({
      uuid: "u-1",
      nickname: "Steve",
      email: "steve@example.org",
      roleName: "Admin",
      money: 12.5,
      donateRoles: [{ role_title: "VIP", server_name: "", server_id: 3, expires_at: null }, null],
    });
    const shell = find("section.overlay-page-shell.page-transition");
    expect(shell.querySelector(".overlay-page-header > .overlay-back-button").textContent).toBe("Go back");
    const card = shell.querySelector(".overlay-page-card.profile-card-layout.premium-profile-layout");
    const hero = card.querySelector(".premium-profile-hero");
    expect(hero.querySelector(".premium-profile-main > .reference-avatar-large.premium-avatar-shell > img").alt).toBe("Steve");
    const copy = hero.querySelector(".premium-profile-copy");
    expect([copy.querySelector(".micro-label").textContent, copy.querySelector("h2").textContent, copy.querySelector("p").textContent])
      .toStrictEqual(["My account", "Steve", "steve@example.org"]);
    const actions = hero.querySelector(".premium-profile-actions");
    expect([...actions.children].map((c) => [c.className, c.textContent])).toStrictEqual([
      ["premium-profile-pill", "Admin"],
      ["premium-profile-pill subtle", "Survival"],
      ["reference-secondary-button logout-button premium-logout-button", "Sign out"],
    ]);
    const stats = [...card.querySelectorAll(".premium-profile-grid > .profile-stat-card.premium-stat-card")];
    expect(stats.map((s) => [s.className.includes("profile-stat-wide"), ...[...s.children].map((c) => c.textContent)])).toStrictEqual([
      [false, "Status", "Admin", "Your account's role in the project."],
      [false, "Balance", "12.5", "Funds on your project account."],
      [true, "UUID", "u-1", "Your unique player identifier."],
    ]);
    const donates = card.querySelector(".profile-donates-card.premium-donates-wrap");
    expect(donates.querySelector(".section-title-row.premium-section-head > h3").textContent).toBe("Privileges");
    expect(
      [...donates.querySelectorAll(".profile-donates-grid > .profile-donate-item.premium-donate-item")].map((item) =>
        [...item.children].map((c) => c.textContent),
      ),
    ).toStrictEqual([
      ["VIP", "Server #3", "No expiry"],
      ["Player", "Server #-", "No expiry"],
    ]);
  });

  it("opens without a profile, with every fallback", async () => {
    await profilePage(null, [{ name: "survival", serverName: null }]);
    expect(find(".premium-avatar-shell").textContent).toBe("P");
    expect(find(".premium-profile-copy h2").textContent).toBe("Player");
    expect(find(".premium-profile-copy p").textContent).toBe("No e-mail on file");
    expect(texts(page.container, ".premium-profile-pill")).toStrictEqual(["Player", "Main server"]);
    expect(texts(page.container, ".premium-stat-card strong")).toStrictEqual(["Player", "0", "-"]);
    expect([...find(".profile-donate-item").children].map((c) => c.textContent)).toStrictEqual([
      "Player",
      "Main server",
      "No active privileges",
    ]);
  });

  it("shows an empty role name empty, not the player text", async () => {
    await profilePage({ nickname: "Steve", roleName: "", donateRoles: "not a list" });
    expect(texts(page.container, ".premium-profile-pill")[0]).toBe("");
    expect(texts(page.container, ".premium-stat-card strong")[0]).toBe("");
    expect(page.container.querySelectorAll(".profile-donate-item")).toHaveLength(1);
  });

  it("goes back without a command or a notice, and signs out through the store", async () => {
    await profilePage({ nickname: "Steve" });
    fake.clear();
    await click(find(".overlay-back-button"));
    expect(find(".reference-main-layout")).not.toBeNull();
    expect(fake.names()).toStrictEqual(["updateDiscordActivity"]);
    expect(page.store.getState().notice).toBeNull();
    await click(find(".top-cabinet-button"));
    await click(find(".premium-logout-button"));
    expect(fake.names()).toContain("logout");
    // A failed sign-out leaves the player on the page, with no message.
    await page.settle(() => fake.reject("logout", "failed to remove session.json"));
    expect(find(".premium-profile-layout")).not.toBeNull();
    expect(page.store.getState().notice).toBeNull();
  });

  it("keeps the sign-out off while a launch runs", async () => {
    await profilePage({ nickname: "Steve" });
    await page.settle(() => page.store.setState({ isLaunching: true, launchPhase: "install" }));
    fake.clear();
    const signOut = find(".premium-logout-button");
    expect(signOut.disabled).toBe(true);
    await click(signOut);
    expect(fake.names()).not.toContain("logout");
    await page.settle(() => page.store.setState({ isLaunching: false, launchPhase: null }));
    expect(find(".premium-logout-button").disabled).toBe(false);
  });
});
