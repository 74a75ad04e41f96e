// The player's avatar: the image from the web API when the player has a
// uuid, else the first character of the nickname (or of the player text).
// An image that fails to load gives way to that character as well.
import { useState } from "react";

const firstCharacter = (text) => Array.from(text)[0] ?? "";

export function AvatarBox({ className, url, profile, t }) {
  const [failedUrl, setFailedUrl] = useState(null);
  const nickname = profile?.nickname;
  const name = nickname !== null && nickname !== undefined ? String(nickname) : t("main.profile.rolePlayer");
  const showImage = url !== null && url !== failedUrl;
  return (
    <div className={className}>
      {showImage ? <img src={url} alt={name} onError={() => setFailedUrl(url)} /> : firstCharacter(name)}
    </div>
  );
}
