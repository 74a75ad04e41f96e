// The assembly (server profile) and news records: read from values with their
// aliases, written compact.

#include "model/assembly_records.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/record_cases.hpp"

namespace tessary {
namespace {

using model::NewsItem;
using model::ServerProfile;
using testing::Fails;
using testing::WritesBack;

using testing::Members;

// Expects a profile to be read and written back as the compact object with these members. The
// values are raw JSON text, so a string brings its own quotes, R"("a")", while a number such as 3
// does not. The fifteen keys stand in the order of the record's array form.
WritesBack profile(const Members& set) {
  return WritesBack{testing::compact_object(
      {"name", "serverName", "description", "loader", "minecraftVersion", "version", "imageUrl", "requiredRoleId",
       "manifestUrl", "buildUrl", "onlineHost", "onlinePort", "online", "playersOnline", "playersMax"},
      set)};
}

// The same for a news item, with its six keys, again in the order of the array form.
WritesBack news(const Members& set) {
  return WritesBack{testing::compact_object({"id", "title", "summary", "content", "images", "createdAt"}, set)};
}

TEST(AssemblyRecords, OfferTheOperationsOfTheirTable) {
  // The operations are bit flags compared for equality, so one more operation offered by the
  // record fails this test just as a missing one does.
  EXPECT_EQ(testing::offered_ops<ServerProfile>(), json::kFromValue | json::kWriteCompact);
  EXPECT_EQ(testing::offered_ops<NewsItem>(), json::kFromValue | json::kWriteCompact);
}

TEST(AssemblyRecords, ServerProfileObjectForm) {
  // Only name is required; the other fields may be absent or null. Keys are matched by exact case,
  // and an unknown one such as "Name" is skipped. A field and its alias may not appear together,
  // even with equal values or with the main key null, because presence counts and not the value. A
  // wrong main value is reported ahead of the duplicate, while a wrong alias value after a good
  // main one is reported as the duplicate. Player counts stop at 4294967295, one below 2^32, and
  // role ids may go down to -2^63.
  testing::run_value_cases<ServerProfile>({
      {"name only", R"({"name":"a"})", profile({{"name", R"("a")"}})},
      {"the snake_case alias of serverName", R"({"name":"a","server_name":"Srv"})",
       profile({{"name", R"("a")"}, {"serverName", R"("Srv")"}})},
      {"all ten aliases",
       R"({"name":"a","server_name":"s","minecraft_version":"1.20.1","image_url":"i","required_role_id":3,)"
       R"("manifest_url":"m","build_url":"b","online_host":"h","online_port":"25565","players_online":1,)"
       R"("players_max":2})",
       profile({{"name", R"("a")"},
                {"serverName", R"("s")"},
                {"minecraftVersion", R"("1.20.1")"},
                {"imageUrl", R"("i")"},
                {"requiredRoleId", "3"},
                {"manifestUrl", R"("m")"},
                {"buildUrl", R"("b")"},
                {"onlineHost", R"("h")"},
                {"onlinePort", R"("25565")"},
                {"playersOnline", "1"},
                {"playersMax", "2"}})},
      {"every main key",
       R"({"name":"a","serverName":"s","description":"d","loader":"forge","minecraftVersion":"1.20.1",)"
       R"("version":"3","imageUrl":"i","requiredRoleId":-3,"manifestUrl":"m","buildUrl":"b","onlineHost":"h",)"
       R"("onlinePort":"25565","online":false,"playersOnline":0,"playersMax":4294967295})",
       profile({{"name", R"("a")"},
                {"serverName", R"("s")"},
                {"description", R"("d")"},
                {"loader", R"("forge")"},
                {"minecraftVersion", R"("1.20.1")"},
                {"version", R"("3")"},
                {"imageUrl", R"("i")"},
                {"requiredRoleId", "-3"},
                {"manifestUrl", R"("m")"},
                {"buildUrl", R"("b")"},
                {"onlineHost", R"("h")"},
                {"onlinePort", R"("25565")"},
                {"online", "false"},
                {"playersOnline", "0"},
                {"playersMax", "4294967295"}})},
      {"texts are kept exactly", R"({"name":" My Pack ","description":"","manifestUrl":"not a url"})",
       profile({{"name", R"(" My Pack ")"}, {"description", R"("")"}, {"manifestUrl", R"("not a url")"}})},
      {"optional fields given null", R"({"name":"a","serverName":null,"online":null,"players_max":null})",
       profile({{"name", R"("a")"}})},
      {"both spellings with equal values", R"({"name":"a","serverName":"s","server_name":"s"})",
       Fails{"duplicate field `serverName`"}},
      {"both spellings with different values", R"({"name":"a","serverName":"s","server_name":"t"})",
       Fails{"duplicate field `serverName`"}},
      {"main key null and alias set", R"({"name":"a","requiredRoleId":null,"required_role_id":5})",
       Fails{"duplicate field `requiredRoleId`"}},
      {"the main key is read first", R"({"name":"a","serverName":5,"server_name":"s"})",
       Fails{"invalid type: integer `5`, expected a string"}},
      {"a wrong alias value after the main key", R"({"name":"a","serverName":"s","server_name":5})",
       Fails{"duplicate field `serverName`"}},
      {"onlinePort as a number", R"({"name":"a","onlinePort":25565})",
       Fails{"invalid type: integer `25565`, expected a string"}},
      {"a capital Name is skipped", R"({"Name":"a"})", Fails{"missing field `name`"}},
      {"a capital Name beside name", R"({"Name":"x","name":"a"})", profile({{"name", R"("a")"}})},
      {"name null", R"({"name":null})", Fails{"invalid type: null, expected a string"}},
      {"playersOnline -1", R"({"name":"a","playersOnline":-1})", Fails{"invalid value: integer `-1`, expected u32"}},
      {"playersOnline 2^32", R"({"name":"a","playersOnline":4294967296})",
       Fails{"invalid value: integer `4294967296`, expected u32"}},
      {"playersMax with a fraction", R"({"name":"a","players_max":1.5})",
       Fails{"invalid type: floating point `1.5`, expected u32"}},
      {"requiredRoleId 2^63", R"({"name":"a","requiredRoleId":9223372036854775808})",
       Fails{"invalid value: integer `9223372036854775808`, expected i64"}},
      {"requiredRoleId at its lower bound", R"({"name":"a","requiredRoleId":-9223372036854775808})",
       profile({{"name", R"("a")"}, {"requiredRoleId", "-9223372036854775808"}})},
      {"online as a string", R"({"name":"a","online":"yes"})",
       Fails{R"(invalid type: string "yes", expected a boolean)"}},
      {"null", "null", Fails{"invalid type: null, expected struct ServerProfile"}},
      {"a string", R"("a")", Fails{R"(invalid type: string "a", expected struct ServerProfile)"}},
  });
}

TEST(AssemblyRecords, ServerProfileArrayForm) {
  // The name and eleven nulls fill the places up to onlinePort, so the next element added is
  // online, then playersOnline, then playersMax.
  const std::string twelve = R"("a",null,null,null,null,null,null,null,null,null,null,null)";
  // An array is read by position. Thirteen elements are enough, since the two player counts at the
  // end may be left off, but twelve are too few because online must have its place, be it null.
  // Too many elements are noticed only after the first fifteen have been read: with sixteen of
  // them and -1 as the fifteenth, the error is about the -1 and not about the length.
  testing::run_value_cases<ServerProfile>({
      {"thirteen elements", "[" + twelve + ",true]", profile({{"name", R"("a")"}, {"online", "true"}})},
      {"fourteen elements", "[" + twelve + ",null,7]", profile({{"name", R"("a")"}, {"playersOnline", "7"}})},
      {"fifteen elements", "[" + twelve + ",null,7,9]",
       profile({{"name", R"("a")"}, {"playersOnline", "7"}, {"playersMax", "9"}})},
      {"twelve elements", "[" + twelve + "]",
       Fails{"invalid length 12, expected struct ServerProfile with 15 elements"}},
      {"empty", "[]", Fails{"invalid length 0, expected struct ServerProfile with 15 elements"}},
      {"sixteen elements", "[" + twelve + ",null,null,null,null]",
       Fails{"invalid length 16, expected fewer elements in array"}},
      {"sixteen elements, one of the first fifteen wrong", "[" + twelve + ",null,null,-1,null]",
       Fails{"invalid value: integer `-1`, expected u32"}},
  });
}

TEST(AssemblyRecords, ServerProfileNamedOperations) {
  // The functions named after the record must behave like the generic reading above: the alias
  // build_url is accepted here, and a missing name gives the same message below.
  auto read = model::deserialize_server_profile_from_value(testing::parse_value(R"({"name":"a","build_url":"b"})"));
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(read->name, "a");
  EXPECT_EQ(read->build_url, "b");

  auto failed = model::deserialize_server_profile_from_value(testing::parse_value(R"({"serverName":"s"})"));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "missing field `name`");

  // The compact form is appended to what the buffer holds.
  std::string out = "[";
  model::serialize_server_profile(*read, out);
  out += ',';
  ServerProfile live;
  live.name = "Сборка";
  live.online = true;
  live.players_online = 3;
  model::serialize_server_profile(live, out);
  out += ']';
  EXPECT_EQ(out, "[" + profile({{"name", R"("a")"}, {"buildUrl", R"("b")"}}).compact + "," +
                     profile({{"name", R"("Сборка")"}, {"online", "true"}, {"playersOnline", "3"}}).compact + "]");
}

TEST(AssemblyRecords, ProfileCommandArgument) {
  // One command's arguments and the outcome expected of them; an empty error text stands for
  // success, so a refusal in this table needs a message.
  struct Case {
    std::string name;
    std::string args;
    std::string error;  // empty: decoded
  };
  // A missing profile and a null one are told apart: the first is reported as a missing key, the
  // second as a value of the wrong type. Both messages, like that for a duplicate field, begin
  // with the argument and the command, so whoever called can tell which call was wrong.
  const std::vector<Case> cases{
      {"without profile", R"({"other":{"name":"a"}})",
       "invalid args `profile` for command `install_assembly`: command install_assembly missing required key profile"},
      {"profile null", R"({"profile":null})",
       "invalid args `profile` for command `install_assembly`: invalid type: null, expected struct ServerProfile"},
      {"both spellings", R"({"profile":{"name":"a","buildUrl":"b","build_url":"b"}})",
       "invalid args `profile` for command `install_assembly`: duplicate field `buildUrl`"},
      {"a valid profile", R"({"profile":{"name":"a","manifest_url":"m"}})", ""},
  };
  // The expected record is filled by hand, field by field, so the valid case also checks that the
  // alias manifest_url lands in the right member.
  ServerProfile expected;
  expected.name = "a";
  expected.manifest_url = "m";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const json::Value args = testing::parse_value(c.args);
    auto decoded = model::decode_server_profile_arg("install_assembly", args);
    if (c.error.empty()) {
      ASSERT_TRUE(decoded) << decoded.error().message();
      // Whole records are compared, so a field that the arguments did not set must be as it is in
      // a fresh profile.
      EXPECT_EQ(*decoded, expected);
    } else {
      ASSERT_FALSE(decoded);
      EXPECT_EQ(decoded.error().message(), c.error);
    }
    // The argument object is read in place and stays as it was.
    EXPECT_EQ(args, testing::parse_value(c.args));
  }
}

TEST(AssemblyRecords, NewsItemFromValue) {
  // Both id and title are required and may not be null; when both are missing, id is the one
  // reported. There are no aliases here: created_at is skipped like an unknown key. A null images
  // is the same as none, whereas an empty list is kept and written back as [], and a null inside
  // the list is refused. The array form needs exactly six elements: five are too few even though
  // the sixth may be null, unlike the profile, which can do without its last two.
  testing::run_value_cases<NewsItem>({
      {"every field", R"({"id":1,"title":"T","summary":"S","content":"C","images":["a.png","b.png"],"createdAt":"x"})",
       news({{"id", "1"},
             {"title", R"("T")"},
             {"summary", R"("S")"},
             {"content", R"("C")"},
             {"images", R"(["a.png","b.png"])"},
             {"createdAt", R"("x")"}})},
      {"id and title only", R"({"title":"Новости","id":-4})", news({{"id", "-4"}, {"title", R"("Новости")"}})},
      {"empty object", "{}", Fails{"missing field `id`"}},
      {"title only", R"({"title":"T"})", Fails{"missing field `id`"}},
      {"id only", R"({"id":1})", Fails{"missing field `title`"}},
      {"id null", R"({"id":null,"title":"T"})", Fails{"invalid type: null, expected i64"}},
      {"title null", R"({"id":1,"title":null})", Fails{"invalid type: null, expected a string"}},
      {"id 2^63", R"({"id":9223372036854775808,"title":"T"})",
       Fails{"invalid value: integer `9223372036854775808`, expected i64"}},
      {"id as a string", R"({"id":"1","title":"T"})", Fails{R"(invalid type: string "1", expected i64)"}},
      {"no alias for createdAt", R"({"id":1,"title":"T","created_at":"x","CreatedAt":"y"})",
       news({{"id", "1"}, {"title", R"("T")"}})},
      {"images empty", R"({"id":1,"title":"T","images":[]})",
       news({{"id", "1"}, {"title", R"("T")"}, {"images", "[]"}})},
      {"images null", R"({"id":1,"title":"T","images":null})", news({{"id", "1"}, {"title", R"("T")"}})},
      {"images holding null", R"({"id":1,"title":"T","images":["a",null]})",
       Fails{"invalid type: null, expected a string"}},
      {"images a string", R"({"id":1,"title":"T","images":"a"})",
       Fails{R"(invalid type: string "a", expected a sequence)"}},
      {"array of six", R"([1,"T",null,null,[],null])", news({{"id", "1"}, {"title", R"("T")"}, {"images", "[]"}})},
      {"array of five", R"([1,"T",null,null,[]])", Fails{"invalid length 5, expected struct NewsItem with 6 elements"}},
      {"array of seven", R"([1,"T",null,null,[],null,null])",
       Fails{"invalid length 7, expected fewer elements in array"}},
      {"a number", "1", Fails{"invalid type: integer `1`, expected struct NewsItem"}},
  });
}

TEST(AssemblyRecords, NewsItemNamedOperations) {
  // The title holds an escaped quote. It is unescaped on reading and has to be escaped again on
  // writing, or the output would not be valid JSON.
  auto read = model::deserialize_news_item_from_value(testing::parse_value(R"({"id":2,"title":"a\"b"})"));
  ASSERT_TRUE(read) << read.error().message();
  std::string out = "[";
  // Appends to the buffer as the profile's writer does, which the leading "[" again makes visible.
  model::serialize_news_item(*read, out);
  out += ']';
  EXPECT_EQ(out, "[" + news({{"id", "2"}, {"title", R"("a\"b")"}}).compact + "]");

  auto failed = model::deserialize_news_item_from_value(testing::parse_value(R"({"id":2})"));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "missing field `title`");
}

}  // namespace
}  // namespace tessary
