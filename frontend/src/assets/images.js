// The page's three images; the build gives each a hashed file name.
export { default as signInArtwork } from "./images/image0.png";
export { default as logo } from "./images/logo.png";
export { default as serverCardArt } from "./images/brisquelle.png";
