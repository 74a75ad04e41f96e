import { beforeEach } from "vitest";
import { fakeBridge, resetFakeBridge } from "./fakeBridge.js";

globalThis.__TESSARY_BRIDGE__ = fakeBridge;
globalThis.IS_REACT_ACT_ENVIRONMENT = true;

beforeEach(resetFakeBridge);
