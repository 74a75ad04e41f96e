/*
 * Ties three record types to their JSON keys and gives the functions that read and write them.
 * Each json_table pairs struct members with a key and a Presence; the deserialize functions pass
 * through read_value_as, while the serialize functions and the view's response body pass through
 * json::append_compact. A member added to a struct in the header needs a row here too, or the
 * table has no key for it.
 */
#include "model/optional_mod_records.hpp"

#include "model/record_io.hpp"

namespace tessary::model {

using json::field;
using json::Presence;

// Only `url` is Required. A Defaulted key that the input omits takes its value from the defaults
// record, here T{}, so a missing "seed" stays unset and can be told from an explicit false.
const json::RecordTable<OptionalModFile>& OptionalModFile::json_table() {
  // Built on the first call, once even if several threads arrive together; later calls return the
  // same object.
  static const json::RecordTable<OptionalModFile> table{
      "OptionalModFile",
      {
          field<&OptionalModFile::path>("path", Presence::Optional),
          field<&OptionalModFile::url>("url", Presence::Required),
          field<&OptionalModFile::sha256>("sha256", Presence::Optional),
          field<&OptionalModFile::size>("size", Presence::Optional),
          field<&OptionalModFile::mode>("mode", Presence::Defaulted),
          field<&OptionalModFile::seed>("seed", Presence::Defaulted),
          field<&OptionalModFile::install_once>("installOnce", Presence::Defaulted),
          field<&OptionalModFile::preserve>("preserve", Presence::Defaulted),
      }};
  return table;
}

// The last four keys also exist on each file, and nothing here copies the mod's values down to its
// files.
const json::RecordTable<OptionalMod>& OptionalMod::json_table() {
  static const json::RecordTable<OptionalMod> table{
      "OptionalMod",
      {
          field<&OptionalMod::id>("id", Presence::Required),
          field<&OptionalMod::title>("title", Presence::Required),
          field<&OptionalMod::description>("description", Presence::Optional),
          field<&OptionalMod::category>("category", Presence::Optional),
          field<&OptionalMod::image_url>("imageUrl", Presence::Optional),
          field<&OptionalMod::profiles>("profiles", Presence::Optional),
          field<&OptionalMod::files>("files", Presence::Required),
          field<&OptionalMod::mode>("mode", Presence::Defaulted),
          field<&OptionalMod::seed>("seed", Presence::Defaulted),
          field<&OptionalMod::install_once>("installOnce", Presence::Defaulted),
          field<&OptionalMod::preserve>("preserve", Presence::Defaulted),
      }};
  return table;
}

const json::RecordTable<OptionalModsView>& OptionalModsView::json_table() {
  static const json::RecordTable<OptionalModsView> table{
      "OptionalModsView",
      {
          field<&OptionalModsView::mods>("mods", Presence::Required),
          field<&OptionalModsView::selected>("selected", Presence::Required),
      }};
  return table;
}

Result<OptionalMod> deserialize_optional_mod_from_value(const json::Value& value) {
  return read_value_as<OptionalMod>(value);
}

Result<OptionalModFile> deserialize_optional_mod_file_from_value(const json::Value& value) {
  return read_value_as<OptionalModFile>(value);
}

void serialize_optional_mod(const OptionalMod& mod, std::string& out) { json::append_compact(out, mod); }

void serialize_optional_mod_file(const OptionalModFile& file, std::string& out) { json::append_compact(out, file); }

std::string optional_mods_view_response_body(OptionalModsView view) {
  std::string out;
  // Only a starting capacity; longer text makes the string grow.
  out.reserve(128);
  json::append_compact(out, view);
  return out;
}

}  // namespace tessary::model
