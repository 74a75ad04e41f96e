// The page's store, bound to the real command layer when the script loads.
import { launcherApi } from "../api/launcherApi.js";
import { bindStore } from "./createStore.js";
import { createLauncherStore } from "./launcherStore.js";

export const useLauncherStore = bindStore(createLauncherStore(launcherApi));
