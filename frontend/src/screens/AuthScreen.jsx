// Stands in for the sign-in and registration screen until it is built.
import { logo, signInArtwork } from "../assets/images.js";
import { FIXED_TEXTS } from "../i18n/texts.js";
import { ScreenPlaceholder } from "./ScreenPlaceholder.jsx";

const IMAGES = [
  { src: signInArtwork, alt: "" },
  { src: logo, alt: FIXED_TEXTS.product },
];

export function AuthScreen() {
  return <ScreenPlaceholder name="AuthScreen" images={IMAGES} />;
}
