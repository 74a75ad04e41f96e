// The player's avatar: the image from the web API when the player has a
// uuid, else the first character of the nickname (or of the player text).
// A failed image load shows the image's alternative text.
const firstCharacter = (text) => Array.from(text)[0] ?? "";

export function AvatarBox({ className, url, profile, t }) {
  const nickname = profile?.nickname;
  const hasNickname = nickname !== null && nickname !== undefined;
  return (
    <div className={className}>
      {url !== null ? (
        <img src={url} alt={hasNickname ? String(nickname) : t("main.profile.rolePlayer")} />
      ) : (
        firstCharacter(hasNickname ? String(nickname) : t("main.profile.rolePlayer"))
      )}
    </div>
  );
}
