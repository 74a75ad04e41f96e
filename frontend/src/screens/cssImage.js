// Image addresses that go into a CSS `url(...)`. Remote texts (server cards,
// news, mod cards) come from the web API, so only http(s) addresses and the
// page's own images are taken; they are quoted and escaped so that no text
// can end the value. Anything else gives no image.
import { logo, serverCardArt, signInArtwork } from "../assets/images.js";

const OWN_IMAGES = new Set([signInArtwork, logo, serverCardArt]);

// An http(s) address that parses (so "http://" alone is none).
function isRemoteImage(address) {
  if (!/^https?:\/\//i.test(address)) return false;
  try {
    new URL(address);
    return true;
  } catch {
    return false;
  }
}

const isOwnImage = (address) => OWN_IMAGES.has(address) || /^\/assets\/[^/]/.test(address);

const escapeCss = (text) =>
  text.replace(/[\\"]/g, "\\$&").replace(/[\u0000-\u001f\u007f]/g, (c) => `\\${c.charCodeAt(0).toString(16)} `);

// `url("…")` for an acceptable address, else null.
export function cssImageUrl(address) {
  if (typeof address !== "string" || !(isRemoteImage(address) || isOwnImage(address))) return null;
  return `url("${escapeCss(address)}")`;
}
