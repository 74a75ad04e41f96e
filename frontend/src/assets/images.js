// The page's three images, each served under its fixed key (see vite.config.js).
export { default as signInArtwork } from "./images/image0.png";
export { default as logo } from "./images/logo.png";
export { default as serverCardArt } from "./images/brisquelle.png";
