// Under WebDriver (the end-to-end suite starts the launcher for automation)
// the page hands its store to the automation as window.__TESSARY_AUTOMATION__,
// so that the suite can bring the real window into the states it checks. A
// page that no automation controls has no such handle.
export function exposeToAutomation(useStore) {
  if (globalThis.navigator?.webdriver !== true) return;
  globalThis.__TESSARY_AUTOMATION__ = Object.freeze({ store: useStore });
}
