/*
 * Turns request addresses into bodies and content types out of a table of Brotli streams, and
 * checks what happens when a path or a stream is no good. The fixture compresses plain text, keeps
 * the streams alive and files views of them under keys that begin with a slash; serve_asset() then
 * decodes the path, looks for a key and falls back to the entry page. Most tests use such small
 * tables, and the last one examines the table built into the program.
 */
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "host/app_origin.hpp"
#include "host/embedded_assets.hpp"

using namespace tessary;

namespace {

// size goes in as the room available and comes back as the bytes written, so the final resize
// drops the unused tail. The check is an EXPECT because gtest's ASSERT macros can only be used in
// functions that return void.
std::string compressed(std::string_view plain) {
  std::string out(BrotliEncoderMaxCompressedSize(plain.size()) + 64, '\0');
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                                    reinterpret_cast<const std::uint8_t*>(plain.data()), &size,
                                    reinterpret_cast<std::uint8_t*>(out.data())));
  out.resize(size);
  return out;
}

// The fixed seed gives the same bytes on every run. Such bytes hardly compress, which the tests
// use both for a stream longer than its content and for one that is not Brotli.
std::string random_bytes(std::size_t size) {
  std::mt19937 generator(7);
  std::string bytes(size, '\0');
  for (auto& byte : bytes) byte = static_cast<char>(generator() & 0xFF);
  return bytes;
}

// The eight-byte PNG signature followed by ordinary text: no real picture, but enough for a type
// to be told from the first bytes.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "rest of a picture";

// A table whose streams this fixture owns.
class AssetTableTest : public ::testing::Test {
 protected:
  void add(const std::string& key, std::string_view plain) { add_stored(key, compressed(plain)); }
  // The table holds only a view, so the string needs an owner that never moves it. Each one sits
  // in its own allocation because a growing vector would move the strings themselves, and a short
  // string keeps its characters inside the object. Adding a key again replaces the view, while the
  // earlier stream stays owned.
  void add_stored(const std::string& key, std::string stored) {
    streams_.push_back(std::make_unique<std::string>(std::move(stored)));
    table_.assets.insert_or_assign(key, std::string_view(*streams_.back()));
  }

  // Declared before the table, so it is destroyed after the views that point into it.
  std::vector<std::unique_ptr<std::string>> streams_;
  host::EmbeddedAssetTable table_;
};

// The name becomes part of the test's name, so it may hold only letters, digits and underscores.
struct ServeCase {
  const char* name;
  std::string url;
  std::string body;
  std::string content_type;
};

// Takes the parameter through WithParamInterface because AssetTableTest already derives from Test;
// TestWithParam would bring in a second Test base.
class ServeAssetTest : public AssetTableTest, public ::testing::WithParamInterface<ServeCase> {
 protected:
  // The keys are stored in decoded form. The one with the bytes EF BF BD contains the replacement
  // character U+FFFD, which is what an invalid byte in a request turns into.
  void SetUp() override {
    add("/index.html", "<!doctype html><div id=\"root\"></div>");
    add("/assets/index-AbC.js", "console.log(1)");
    add("/assets/index-AbC.css", "body{}");
    add("/assets/logo-x.png", kPng);
    add("/art.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
    add("/picture", kPng);
    add("/about.html", "about");
    add("/docs/index.html", "docs");
    add("/data.json", "{}");
    add("/caf\xC3\xA9.txt", "accent");
    add("/bad\xEF\xBF\xBD.txt", "replaced");
    add("/50%.txt", "percent");
  }
};

// The same text as the entry page added in SetUp(); a case expecting it either asked for that page
// or found nothing else.
const std::string kIndex = "<!doctype html><div id=\"root\"></div>";

TEST_P(ServeAssetTest, AnswersFromTheTable) {
  const auto& c = GetParam();
  auto served = host::serve_asset(table_, c.url, host::kAppOrigin);
  ASSERT_TRUE(served) << served.error().message();
  EXPECT_EQ(served->body, c.body);
  EXPECT_EQ(served->content_type, c.content_type);
  EXPECT_EQ(served->access_control_allow_origin, "tessary://localhost");
}

// Some paths traced: /about finds /about.html, /docs finds /docs/index.html, and /news, which has
// neither, gets the entry page. Escapes are decoded once, so 50%25.txt becomes 50%.txt, while in
// 50%.txt the two characters after the sign are no hex digits and it stays as it is. An address of
// another origin gets the entry page as text/html even though it ends in .js, so its path counts
// for nothing, not even for the type.
INSTANTIATE_TEST_SUITE_P(
    Requests, ServeAssetTest,
    ::testing::Values(
        ServeCase{"root", "tessary://localhost/", kIndex, "text/html"},
        ServeCase{"bare_origin", "tessary://localhost", kIndex, "text/html"},
        ServeCase{"entry_page", "tessary://localhost/index.html", kIndex, "text/html"},
        ServeCase{"query_and_fragment", "tessary://localhost/assets/index-AbC.js?v=2#top", "console.log(1)",
                  "text/javascript"},
        ServeCase{"style_sheet", "tessary://localhost/assets/index-AbC.css", "body{}", "text/css"},
        ServeCase{"unknown_page", "tessary://localhost/news", kIndex, "text/html"},
        ServeCase{"folder", "tessary://localhost/assets/", kIndex, "text/html"},
        ServeCase{"percent_escape", "tessary://localhost/assets/logo%2Dx.png", kPng, "image/png"},
        ServeCase{"letter_case", "tessary://localhost/Index.html", kIndex, "text/html"},
        ServeCase{"html_appended", "tessary://localhost/about", "about", "text/html"},
        ServeCase{"index_appended", "tessary://localhost/docs", "docs", "text/html"},
        ServeCase{"index_appended_to_folder", "tessary://localhost/docs/", "docs", "text/html"},
        ServeCase{"empty_and_dot_segments", "tessary://localhost/./assets//index-AbC.css", "body{}", "text/css"},
        ServeCase{"backslash_separates", "tessary://localhost/assets%5Cindex-AbC.css", "body{}", "text/css"},
        ServeCase{"dot_dot_stays_a_segment", "tessary://localhost/assets/../index.html", kIndex, "text/html"},
        ServeCase{"other_origin", "http://example.org/assets/index-AbC.js", kIndex, "text/html"},
        ServeCase{"origin_prefix_only", "tessary://localhost.example/assets/index-AbC.js", kIndex, "text/html"},
        ServeCase{"svg_by_extension", "tessary://localhost/art.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>",
                  "image/svg+xml"},
        ServeCase{"type_from_bytes", "tessary://localhost/picture", kPng, "image/png"},
        ServeCase{"json", "tessary://localhost/data.json", "{}", "application/json"},
        ServeCase{"utf8_escape", "tessary://localhost/caf%C3%A9.txt", "accent", "text/plain"},
        ServeCase{"invalid_utf8_replaced", "tessary://localhost/bad%FF.txt", "replaced", "text/plain"},
        ServeCase{"escaped_percent", "tessary://localhost/50%25.txt", "percent", "text/plain"},
        ServeCase{"incomplete_escape_kept", "tessary://localhost/50%.txt", "percent", "text/plain"},
        // The type follows the requested path, also when the entry page stands in.
        ServeCase{"missing_script", "tessary://localhost/assets/missing.js", kIndex, "text/javascript"}),
    [](const auto& test) { return std::string(test.param.name); });

// The address belongs to the app's own origin and the third argument names another; the header
// must repeat the argument.
TEST_F(AssetTableTest, OriginHeaderIsTheRequestingWindowsOrigin) {
  add("/index.html", "x");
  auto served = host::serve_asset(table_, "tessary://localhost/", "tessary://other");
  ASSERT_TRUE(served);
  EXPECT_EQ(served->access_control_allow_origin, "tessary://other");
}

// 64 KiB of random bytes yield a stream longer than the file, so the stream's length is no lower
// bound for the output. The ASSERT confirms this before get() is tried.
TEST_F(AssetTableTest, StoredStreamLargerThanTheFile) {
  const std::string plain = random_bytes(64 * 1024);
  add("/noise.bin", plain);
  ASSERT_GT(table_.assets.at("/noise.bin").size(), plain.size());
  EXPECT_EQ(table_.get("/noise.bin"), plain);
}

// Three MiB of one letter shrink to less than 1024 bytes, a ratio above 3000, so an output buffer
// sized from the stream has to grow many times over before the text fits.
TEST_F(AssetTableTest, OutputGrowsPastTheStreamSize) {
  const std::string plain(3 * 1024 * 1024, 'a');
  add("/big.txt", plain);
  ASSERT_LT(table_.assets.at("/big.txt").size(), 1024u);
  EXPECT_EQ(table_.get("/big.txt"), plain);
}

// Four ways to fail: bytes that are no stream, a stream cut in half, a complete stream with one
// byte left over, and no bytes at all. get() treats each like a key that does not exist, so the
// request falls back to the entry page instead of delivering part of a file.
TEST_F(AssetTableTest, StreamsThatDoNotDecompressCountAsAbsent) {
  const std::string script = "console.log('a fairly long script body to compress')";
  const std::string stream = compressed(script);
  add("/index.html", "entry");
  add_stored("/garbage.js", random_bytes(200));
  add_stored("/truncated.js", stream.substr(0, stream.size() / 2));
  add_stored("/trailing.js", stream + "x");
  add_stored("/empty.js", "");
  for (const char* key : {"/garbage.js", "/truncated.js", "/trailing.js", "/empty.js"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(table_.get(key), std::nullopt);
    auto served = host::serve_asset(table_, std::string("tessary://localhost") + key, host::kAppOrigin);
    ASSERT_TRUE(served);
    EXPECT_EQ(served->body, "entry");
  }
  EXPECT_EQ(table_.get("/missing"), std::nullopt);
}

// With no entry page to fall back on, the error names what was asked for, without the leading
// slash and the query: /news?x gives "news", and the bare root gives "index.html". An entry page
// that does not decompress counts as none.
TEST_F(AssetTableTest, FailsOnlyWithoutAnEntryPage) {
  auto empty = host::serve_asset(table_, "tessary://localhost/", host::kAppOrigin);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message(), "asset not found: index.html");

  add_stored("/index.html", "not brotli at all");
  // The call needs no host:: because the table's type belongs to that namespace, and
  // argument-dependent lookup finds the function there.
  auto corrupt = serve_asset(table_, "tessary://localhost/news?x", host::kAppOrigin);
  ASSERT_FALSE(corrupt);
  EXPECT_EQ(corrupt.error().message(), "asset not found: news");
}

// A stream that does not decompress is left out of the list without failing the whole, and the
// texts come back decompressed beside their keys.
TEST_F(AssetTableTest, EntriesAreTheAssetsThatDecompress) {
  add("/a.js", "a");
  add("/b.css", "b");
  add_stored("/broken", "zzzz");
  using Entries = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(table_.entries(), (Entries{{"/a.js", "a"}, {"/b.css", "b"}}));
}

// On failure the error message takes the place of the type, so a failing comparison prints the
// reason. The key must begin with a slash, as it is appended directly to the origin.
std::string served_type(const host::EmbeddedAssetTable& table, const std::string& key) {
  auto served = host::serve_asset(table, std::string(host::kAppOrigin) + key, host::kAppOrigin);
  return served ? served->content_type : served.error().message();
}

TEST(BuiltAssetTable, HoldsTheBuiltPage) {
  const host::EmbeddedAssetTable table = host::embedded_asset_table();
  auto entry = host::serve_asset(table, host::kAppRootUrl, host::kAppOrigin);
  ASSERT_TRUE(entry) << entry.error().message();
  EXPECT_EQ(entry->content_type, "text/html");
  // A build without the page holds a single asset, an entry page saying so, and the test ends
  // there. Both halves are compiled in either build, since this is an ordinary condition on a
  // macro's value.
  if (!TESSARY_PAGE_EMBEDDED) {
    EXPECT_NE(entry->body.find("The page was not built"), std::string::npos);
    EXPECT_EQ(table.assets.size(), 1u);
    return;
  }

  // The entry page, in its fixed order: the document type, the root element,
  // then the head's character set, viewport, title, script and style sheet,
  // and in the body the root element holding the start-up splash.
  EXPECT_EQ(entry->body,
            "<!doctype html>\n"
            "<html lang=\"en\">\n"
            "  <head>\n"
            "    <meta charset=\"UTF-8\" />\n"
            "    <meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\" />\n"
            "    <title>Tessary Launcher</title>\n"
            "    <script type=\"module\" crossorigin src=\"/assets/index-DaJbPFHp.js\"></script>\n"
            "    <link rel=\"stylesheet\" crossorigin href=\"/assets/index-93CuI9Z-.css\">\n"
            "  </head>\n"
            "  <body>\n"
            "    <div id=\"root\"><main class=\"app-frame boot-frame\"><div class=\"splash\">"
            "Запуск лаунчера Tessary...</div></main></div>\n"
            "  </body>\n"
            "</html>\n");

  // Exactly six assets under their fixed keys; the script names the three
  // images by theirs.
  std::vector<std::string> keys;
  for (const auto& asset : table.assets) keys.push_back(asset.first);
  // Sorting makes the comparison independent of the table's own order. It goes by bytes, so
  // index-93CuI9Z-.css comes before index-DaJbPFHp.js, as digits precede letters.
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{"/assets/brisquelle-Be43d0Z4.png", "/assets/image0-DKnN9XgG.png",
                                            "/assets/index-93CuI9Z-.css", "/assets/index-DaJbPFHp.js",
                                            "/assets/logo-mF62yum3.png", "/index.html"}));
  // The type follows the requested path even when the entry page stands in, so these checks alone
  // would not prove that the assets exist; the list of keys above does.
  EXPECT_EQ(served_type(table, "/assets/index-DaJbPFHp.js"), "text/javascript");
  EXPECT_EQ(served_type(table, "/assets/index-93CuI9Z-.css"), "text/css");
  const auto script_text = table.get("/assets/index-DaJbPFHp.js");
  // Stops the test when the script is absent or does not decompress, as the loop below
  // dereferences the optional.
  ASSERT_TRUE(script_text);
  for (const char* image : {"/assets/image0-DKnN9XgG.png", "/assets/logo-mF62yum3.png",
                            "/assets/brisquelle-Be43d0Z4.png"}) {
    SCOPED_TRACE(image);
    EXPECT_EQ(served_type(table, image), "image/png");
    // The script must contain each image's key in full, leading slash included, because that is
    // the path the page will request. An image stored under a new name with the old script would
    // fail here.
    EXPECT_NE(script_text->find(image), std::string::npos);
  }
}

}  // namespace
