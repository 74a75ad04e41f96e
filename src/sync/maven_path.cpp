/*
 * Cuts the coordinate at each colon into views of the caller's text and joins them into a path
 * without checking what they hold. Pieces after the fifth are ignored.
 */
#include "sync/maven_path.hpp"

#include <vector>

namespace tessary::sync {

std::optional<std::string> maven_path(std::string_view coordinate) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (;;) {
    const std::size_t colon = coordinate.find(':', start);
    pieces.push_back(
        coordinate.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  // An empty coordinate still yields one empty piece, so it ends here too.
  if (pieces.size() < 3) return std::nullopt;
  std::string group(pieces[0]);
  for (char& c : group) {
    if (c == '.') c = '/';
  }
  const std::string_view artifact = pieces[1];
  const std::string_view version = pieces[2];
  const std::string_view classifier = pieces.size() > 3 ? pieces[3] : std::string_view();
  const std::string_view extension = pieces.size() > 4 ? pieces[4] : std::string_view("jar");
  std::string path = group;
  path.append("/").append(artifact).append("/").append(version).append("/");
  path.append(artifact).append("-").append(version);
  // An empty classifier adds no dash: "a.b:c:1::zip" gives "a/b/c/1/c-1.zip".
  if (!classifier.empty()) path.append("-").append(classifier);
  path.append(".").append(extension);
  return path;
}

}  // namespace tessary::sync
