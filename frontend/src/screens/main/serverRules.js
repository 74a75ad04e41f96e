// What the home page shows of an assembly: its title, its online line, its
// card's background and its feature lines.
import { serverCardArt } from "../../assets/images.js";
import { translate } from "../../i18n/texts.js";
import { cssImageUrl } from "../cssImage.js";

export const CARD_OVERLAY = "linear-gradient(135deg, rgba(12, 7, 28, 0.12), rgba(10, 7, 28, 0.56))";

export const CARD_GRADIENTS = Object.freeze([
  "linear-gradient(135deg, #7946ff, #cb39ff)",
  "linear-gradient(135deg, #2e0e5f, #7a1bff)",
  "linear-gradient(135deg, #5d44ff, #9e4dff)",
  "linear-gradient(135deg, #3f1f7c, #df42ff)",
]);

const FALLBACK_FEATURE_KEYS = ["main.feature.magic", "main.feature.worlds", "main.feature.build", "main.feature.updates"];

// The server name, or the assembly's name when the server has none.
export const titleSource = (assembly) => String(assembly?.serverName ?? assembly?.name ?? "");

// The title as the cards and the side panel show it: upper case.
export const serverTitle = (assembly) => (assembly ? titleSource(assembly).toUpperCase() : "");

const trimmed = (value) => (typeof value === "string" ? value.trim() : "");
const isCount = (value) => typeof value === "number" && Number.isFinite(value) && value >= 0;

// How the assembly's server stands: "online" with its counts, "offline",
// "unknown" (online without counts); null when it has no server to ask.
export function serverOnlineState(assembly) {
  if (!assembly) return null;
  if (trimmed(assembly.onlineHost) === "" || trimmed(assembly.onlinePort) === "") return null;
  if (assembly.online !== true) return "offline";
  return isCount(assembly.playersOnline) && isCount(assembly.playersMax) ? "online" : "unknown";
}

// The online line, or null when the assembly has no server to ask.
export function serverOnlineText(assembly, language) {
  if (!assembly) return null;
  if (trimmed(assembly.onlineHost) === "" || trimmed(assembly.onlinePort) === "") return null;
  if (assembly.online !== true) return translate(language, "main.online.offline");
  const { playersOnline, playersMax } = assembly;
  if (!isCount(playersOnline) || !isCount(playersMax)) return translate(language, "main.online.unknown");
  return `${playersOnline}/${playersMax} ${translate(language, "main.online.players")}`;
}

const overImage = (image) => `${CARD_OVERLAY}, ${image}`;

// The card's background: the embedded picture for Cobblemon servers, else
// the assembly's own picture, else one of four gradients by position.
export function serverCardBackground(assembly, position) {
  if (/cobblemon/i.test(titleSource(assembly))) return overImage(cssImageUrl(serverCardArt));
  const image = cssImageUrl(assembly?.imageUrl);
  if (image !== null) return overImage(image);
  return CARD_GRADIENTS[position % CARD_GRADIENTS.length];
}

// One to four lines: the description's sentences, else four fixed texts.
export function serverFeatureLines(assembly, language) {
  const description = assembly?.description;
  if (typeof description === "string" && description !== "") {
    const sentences = description
      .split(/[.!?•]/)
      .map((sentence) => sentence.trim())
      .filter((sentence) => sentence !== "")
      .slice(0, 4);
    if (sentences.length > 0) return sentences;
  }
  return FALLBACK_FEATURE_KEYS.map((key) => translate(language, key));
}
