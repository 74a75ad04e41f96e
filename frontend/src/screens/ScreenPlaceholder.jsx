// What stands where a screen that is not built yet goes: its name and the
// pictures it will show.
export function ScreenPlaceholder({ name, images }) {
  return (
    <section className="screen-placeholder">
      <div className="screen-placeholder-images">
        {images.map(({ src, alt }) => (
          <img key={src} src={src} alt={alt} />
        ))}
      </div>
      <div className="screen-placeholder-name">{name}</div>
    </section>
  );
}
