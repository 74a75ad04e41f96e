import { readFileSync } from "node:fs";
import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import table from "../src/i18n/interface-texts.json";
import { splashMarkup } from "../vite.config.js";
import { consoleSpies, createFakeApi } from "./fakeApi.js";
import { renderPage, unmountPages } from "./renderPage.jsx";

beforeEach(() => {
  vi.useFakeTimers();
  consoleSpies();
});

afterEach(async () => {
  await unmountPages();
  document.body.replaceChildren();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("the entry page", () => {
  it("holds the place of the splash inside the root element", () => {
    const html = readFileSync(join(process.cwd(), "index.html"), "utf8");
    expect(html).toContain('<div id="root"><!--splash--></div>');
  });

  it("holds the splash exactly as the page's script first draws it", async () => {
    const page = await renderPage(createFakeApi(), { paint: false });
    expect(page.container.innerHTML).toBe(splashMarkup(table));
    expect(splashMarkup(table)).toBe(
      '<main class="app-frame boot-frame"><div class="splash">Запуск лаунчера Tessary...</div></main>',
    );
  });

  it("writes the splash's text as text", () => {
    expect(splashMarkup({ ru: { "app.booting": '<b>"A" & B</b>' } })).toBe(
      '<main class="app-frame boot-frame"><div class="splash">&#60;b&#62;&#34;A&#34; &#38; B&#60;/b&#62;</div></main>',
    );
  });
});
