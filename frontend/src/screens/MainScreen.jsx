// Stands in for the signed-in screen until it is built; like the screen, it
// reports the home page as the one shown.
import { useEffect } from "react";
import { logo, serverCardArt } from "../assets/images.js";
import { FIXED_TEXTS } from "../i18n/texts.js";
import { ScreenPlaceholder } from "./ScreenPlaceholder.jsx";

const IMAGES = [
  { src: serverCardArt, alt: "" },
  { src: logo, alt: FIXED_TEXTS.product },
];

export function MainScreen({ onPageChange }) {
  useEffect(() => {
    onPageChange("main");
  }, [onPageChange]);
  return <ScreenPlaceholder name="MainScreen" images={IMAGES} />;
}
