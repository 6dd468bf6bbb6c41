// The shell's own logic without a screen: window fitting, the page script,
// the embedded assets, the opener's schemes, the command line, the data and
// web engine folders and the road of a machine without the web-view runtime.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "assets.hpp"
#include "data_folder.hpp"
#include "opener.hpp"
#include "page_script.hpp"
#include "runtime_check.hpp"
#include "shell_options.hpp"
#include "window_fit.hpp"

namespace mirel::shell {
namespace {

namespace fs = std::filesystem;

// Bundles the measures of one window for the tables below. The difference between outer and inner
// is the frame, and sizes and positions are in physical pixels, which is why the expected minimum
// sizes grow with the scale.
WindowGeometry window_at(PixelSize inner, PixelSize outer, PixelPoint pos, double scale = 1.0) {
  WindowGeometry g;
  g.inner = inner;
  g.outer = outer;
  g.position = pos;
  g.scale = scale;
  return g;
}

// Each row gives a work area, a window and the expected fit. In the first row the frame is 1724 -
// 1708 = 16 wide and 1114 - 1075 = 39 high, so the inner height is cut to 1040 - 39 = 1001. The
// full outer height then leaves only y = 0, while x = 100 stays because 100 + 1724 is within 1920.
TEST(WindowFit, Table) {
  struct Case {
    std::string name;
    WorkArea work;
    WindowGeometry window;
    // The expected minimum is 1024 x 640 times the scale, so 1280 x 800 at 1.25, unless the room
    // inside the frame is smaller. An empty resize means the inner size already fits. The minimum
    // alone asks for no resize: the 800 x 600 row stays as it is.
    WindowFit fit;
  };
  // Two rows worth tracing: the window past the right and bottom edges goes to 1920 - 1366 = 554
  // and 1040 - 860 = 180. With a frame of 20 x 30 in a work area of 10 x 10 the room would be
  // negative, so both the size and the minimum stop at 1.
  const std::vector<Case> cases = {
      {"the 1920 x 1040 example at scale 1.25",
       {0, 0, 1920, 1040},
       window_at({1708, 1075}, {1724, 1114}, {100, 20}, 1.25),
       {{1280, 800}, PixelSize{1708, 1001}, {100, 0}}},
      {"shrunk into 1280 x 680; the minimum held to the room",
       {0, 0, 1280, 680},
       window_at({1366, 860}, {1382, 899}, {10, 10}),
       {{1024, 640}, PixelSize{1264, 641}, {0, 0}}},
      {"scale 1.5 on a large monitor",
       {0, 0, 3840, 2160},
       window_at({2049, 1290}, {2049, 1290}, {300, 200}, 1.5),
       {{1536, 960}, std::nullopt, {300, 200}}},
      {"scale 1.0, fits: kept in place",
       {0, 0, 1920, 1080},
       window_at({1366, 860}, {1366, 860}, {50, 60}),
       {{1024, 640}, std::nullopt, {50, 60}}},
      {"left of and above the work area",
       {100, 40, 1920, 1040},
       window_at({800, 600}, {800, 600}, {-30, 10}),
       {{1024, 640}, std::nullopt, {100, 40}}},
      {"past the right and bottom edges: moved back, not past the left or top",
       {0, 0, 1920, 1040},
       window_at({1366, 860}, {1366, 860}, {1000, 500}),
       {{1024, 640}, std::nullopt, {554, 180}}},
      {"a frame wider than the work area leaves 1 pixel",
       {0, 0, 10, 10},
       window_at({100, 100}, {120, 130}, {0, 0}),
       {{1, 1}, PixelSize{1, 1}, {0, 0}}},
  };
  // The name of the row goes into each message, since a failure inside the loop would otherwise
  // not tell which row it was.
  for (const auto& c : cases) {
    auto fit = fit_window_to_work_area(c.work, std::nullopt, c.window);
    ASSERT_TRUE(fit) << c.name;
    EXPECT_EQ(fit->minimum, c.fit.minimum) << c.name;
    EXPECT_EQ(fit->resize, c.fit.resize) << c.name;
    EXPECT_EQ(fit->position, c.fit.position) << c.name;
  }
}

// No fit at all is a different answer from a fit that changes nothing: it is given for maximized
// and fullscreen windows and when neither monitor is known.
TEST(WindowFit, UntouchedWindowsAndMonitorChoice) {
  WindowGeometry maximized = window_at({1920, 1040}, {1920, 1040}, {0, 0});
  maximized.maximized = true;
  // Copied from the maximized window, so that flag has to be cleared again. Otherwise the
  // fullscreen check below could pass because of the wrong flag.
  WindowGeometry fullscreen = maximized;
  fullscreen.maximized = false;
  fullscreen.fullscreen = true;
  // Smaller than the 1920 x 1040 windows above, so a fit that overlooked their state would have
  // something to change.
  const WorkArea work{0, 0, 1280, 680};
  EXPECT_FALSE(fit_window_to_work_area(work, work, maximized));
  EXPECT_FALSE(fit_window_to_work_area(work, work, fullscreen));
  // The position lies outside every work area used here, so the corner it is moved to shows which
  // monitor was chosen.
  const WindowGeometry plain = window_at({800, 600}, {800, 600}, {-5, -5});
  EXPECT_FALSE(fit_window_to_work_area(std::nullopt, std::nullopt, plain));
  // The window's own monitor first, the primary one only without it.
  EXPECT_EQ(fit_window_to_work_area(WorkArea{2000, 0, 1920, 1080}, work, plain)->position, (PixelPoint{2000, 0}));
  EXPECT_EQ(fit_window_to_work_area(std::nullopt, WorkArea{0, 30, 1920, 1080}, plain)->position, (PixelPoint{0, 30}));
}

// The script is compared as a whole because the page reads the key under exactly this global name.
// The fixed text takes 30 characters and the key 64, which gives the 94.
TEST(PageScript, ExactText) {
  const std::string key(64, 'a');
  const std::string script = page_script(key);
  EXPECT_EQ(script, "window.__MIREL_APP_KEY__ = \"" + key + "\";");
  EXPECT_EQ(script.size(), 94u);
}

// Binary mode keeps line endings as they are on disk. A file that cannot be opened reads as an
// empty string, so the comparison with its asset fails unless that is empty too.
std::string read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Walks the fixture folder and compares in both directions: each file must be found in the table,
// and the equal count with equal keys shows that the table holds nothing else.
TEST(Assets, EveryFixtureFileRoundTripsByteForByte) {
  const fs::path root = MIREL_APP_FIXTURE_UI;
  std::vector<std::string> keys;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    // Keys are rooted at the fixture folder and use forward slashes, the form of a URL path, for
    // example /nested/page.html.
    std::string key = "/" + fs::relative(e.path(), root).generic_string();
    keys.push_back(key);
    auto bytes = lookup_asset(embedded_assets(), key);
    ASSERT_TRUE(bytes) << key;
    EXPECT_EQ(*bytes, read_bytes(e.path())) << key;
  }
  // A directory walk has no promised order, while the table is expected in ascending byte order of
  // its keys.
  std::sort(keys.begin(), keys.end());
  // Has to stop the test when the counts differ, because the loop below indexes the table by the
  // number of files.
  ASSERT_EQ(embedded_assets().size(), keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(embedded_assets()[i].key, keys[i]);
  // Stored compressed: the data is a Brotli stream, not the file.
  auto png = std::find_if(embedded_assets().begin(), embedded_assets().end(),
                          [](const EmbeddedAsset& a) { return a.key == "/logo.png"; });
  ASSERT_NE(png, embedded_assets().end());
  EXPECT_NE(png->compressed, read_bytes(root / "logo.png"));
}

// lookup_asset takes a key only as written, while serve_asset tries the path P itself, then
// P.html, then P/index.html and at last /index.html.
TEST(Assets, ExactLookupAndFallbackOrder) {
  const auto table = embedded_assets();
  EXPECT_FALSE(lookup_asset(table, "/INDEX.html"));
  EXPECT_FALSE(lookup_asset(table, "index.html"));
  EXPECT_FALSE(lookup_asset(table, "/nested"));
  struct Case {
    std::string path, key, type;
  };
  // The fixture holds both /nested.html and /nested/index.html, so the rows with and without the
  // last slash tell the two steps apart. /nested/page/ ends at /index.html although
  // /nested/page.html exists: the slash is not dropped before .html is added.
  const std::vector<Case> cases = {
      {"/", "/index.html", "text/html"},
      {"/index.html", "/index.html", "text/html"},
      {"/app.js", "/app.js", "text/javascript"},
      {"/logo.png", "/logo.png", "image/png"},
      {"/nested/page", "/nested/page.html", "text/html"},  // P.html
      {"/nested/page.html", "/nested/page.html", "text/html"},
      {"/nested", "/nested.html", "text/html"},              // P.html before P/index.html
      {"/nested/", "/nested/index.html", "text/html"},       // P/index.html
      {"/nested/page/", "/index.html", "text/html"},
      {"/settings/printer", "/index.html", "text/html"},  // a route of the page
      {"/APP.js", "/index.html", "text/html"},            // case matters
  };
  for (const auto& c : cases) {
    auto served = serve_asset(table, c.path);
    ASSERT_TRUE(served) << c.path;
    EXPECT_EQ(served->key, c.key) << c.path;
    EXPECT_EQ(served->content_type, c.type) << c.path;
  }
  // An empty table lacks even the last resort, /index.html, so this is the case where nothing is
  // served.
  EXPECT_FALSE(serve_asset({}, "/"));
}

// A known extension decides alone, hence the empty bytes in those rows. Without one the content is
// looked at: a PNG signature, or a doctype after leading white space. The dot in /dir.v2/file
// belongs to the folder and does not count as an extension.
TEST(Assets, ContentTypes) {
  struct Case {
    std::string key, bytes, type;
  };
  const std::vector<Case> cases = {
      {"/a.css", "", "text/css"},
      {"/a.json", "", "application/json"},
      {"/f.ttf", "", "font/ttf"},
      {"/t.xlsx", "", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {"/x.jpeg", "", "image/jpeg"},
      {"/x.svg", "", "image/svg+xml"},
      {"/LICENSE", "\x89PNG\r\n\x1a\n....", "image/png"},
      {"/page", "\n<!DOCTYPE html><html>", "text/html"},
      {"/dir.v2/file", "plain", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(asset_content_type(c.key, c.bytes), c.type) << c.key;
}

// The scheme has to match as a whole: httpx is refused although it begins with http. The app's own
// mirel scheme and an empty string are refused as well.
TEST(Opener, AllowList) {
  for (const char* uri : {"http://example.com/a", "https://example.com", "mailto:shop@example.com", "tel:+84901234567"})
    EXPECT_TRUE(opener_allows(uri)) << uri;
  for (const char* uri : {"file:///etc/passwd", "javascript:alert(1)", "ftp://x", "mirel://app/index.html", "httpx://a",
                          "data:text/html,x", "smb://host/share", ""})
    EXPECT_FALSE(opener_allows(uri)) << uri;
}

// Sets an environment variable for one scope, or unsets it when the value is nullopt, and puts the
// former state back at the end. The environment belongs to the whole process, so other threads
// must not read or change it meanwhile.
struct EnvGuard {
  std::string name;
  std::optional<std::string> old;
  EnvGuard(std::string n, const std::optional<std::string>& value) : name(std::move(n)) {
    // Copied into a string at once, since the pointer from getenv may no longer hold after the
    // setenv or unsetenv that follows.
    if (const char* v = std::getenv(name.c_str())) old = v;
    if (value)
      ::setenv(name.c_str(), value->c_str(), 1);
    else
      ::unsetenv(name.c_str());
  }
  // A variable that did not exist before is removed again, not left behind as an empty one.
  ~EnvGuard() {
    if (old)
      ::setenv(name.c_str(), old->c_str(), 1);
    else
      ::unsetenv(name.c_str());
  }
};

// A fresh folder under the system's temp folder, removed whole when the test
// ends, a failed ASSERT included.
struct TempFolder {
  // The random number keeps two test runs on one machine out of each other's folder.
  fs::path path = fs::temp_directory_path() / ("mirel-app-test-" + std::to_string(std::random_device()()));
  TempFolder() { fs::create_directories(path); }
  ~TempFolder() {
    std::error_code ec;
    // The error code overload is needed here: an exception leaving a destructor would end the
    // whole test program.
    fs::remove_all(path, ec);
  }
  // A copy would remove the folder while the other object still uses it.
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
};

// lstat looks at a link itself and not at its target. The mask drops the file type and keeps the
// permission bits. A path that cannot be read gives 0, which none of the expected modes equals.
mode_t mode_of(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Three roads to the default folder: XDG_DATA_HOME when set, .local/share under HOME when not, and
// a refusal when a file has the folder's name. Each block's guards restore the environment before
// the next one starts.
TEST(DataFolder, ResolvedCreatedOrRefused) {
  const TempFolder temp;
  const fs::path& root = temp.path;
  fs::create_directories(root);
  {
    // Neither xdg nor deep exists yet, so the missing parents have to be created too.
    EnvGuard data("XDG_DATA_HOME", (root / "xdg" / "deep").string());
    auto db = prepare_database_path();
    ASSERT_TRUE(db) << db.error();
    EXPECT_EQ(*db, root / "xdg" / "deep" / "vn.mirel.offline" / "mirel.db");
    EXPECT_TRUE(fs::is_directory(db->parent_path()));
    EXPECT_TRUE(prepare_database_path());  // an existing folder is fine
  }
  {
    // Has to be unset here, because a value from the user's own session would win over HOME.
    EnvGuard data("XDG_DATA_HOME", std::nullopt);
    EnvGuard home("HOME", (root / "home").string());
    auto db = prepare_database_path();
    ASSERT_TRUE(db) << db.error();
    EXPECT_EQ(*db, root / "home" / ".local" / "share" / "vn.mirel.offline" / "mirel.db");
  }
  {
    fs::create_directories(root / "blocked");
    std::ofstream(root / "blocked" / "vn.mirel.offline") << "a file in the way";
    EnvGuard data("XDG_DATA_HOME", (root / "blocked").string());
    auto db = prepare_database_path();
    ASSERT_FALSE(db);
    // The way out the server names for the same folder.
    const std::string file = (root / "blocked" / "vn.mirel.offline").string();
    EXPECT_EQ(db.error(), file + " (Not a directory): " + file +
                              " là một file, không phải thư mục: hãy dời file đó đi, hoặc chạy với --data-dir khác.");
  }
}

// A folder given by the caller is used directly, without the vn.mirel.offline level that the
// default folder gets.
TEST(DataFolder, AChosenFolderIsMadePrivateAndAnExistingOneKeepsItsMode) {
  const TempFolder temp;
  const fs::path& root = temp.path;
  auto db = prepare_database_path(root / "new" / "shop");
  ASSERT_TRUE(db) << db.error();
  EXPECT_EQ(*db, root / "new" / "shop" / "mirel.db");
  EXPECT_EQ(mode_of(root / "new" / "shop"), 0700u);
  fs::create_directories(root / "shared");
  // Set explicitly, since the mode of a newly created folder depends on the umask of whoever runs
  // the tests.
  fs::permissions(root / "shared", fs::perms(0750));
  ASSERT_TRUE(prepare_database_path(root / "shared"));
  EXPECT_EQ(mode_of(root / "shared"), 0750u);
}

// A web engine folder left open by an older build is closed whole; a
// missing one is made private; a private one is left as it is (its files
// are not walked again).
TEST(DataFolder, WebEngineFoldersBecomePrivate) {
  const TempFolder temp;
  const fs::path& root = temp.path;
  const fs::path open = root / "share" / "mirel-app";
  fs::create_directories(open / "storage");
  std::ofstream(open / "storage" / "localstorage.sqlite3") << "pages";
  std::ofstream(open / "cookies") << "c";
  std::ofstream(root / "shared.txt") << "not the engine's";
  ::chmod((root / "shared.txt").c_str(), 0644);
  // The link sits inside the tree but points outside it, to a file with mode 0644. A walk that
  // followed links would change that file, which the check below would show.
  fs::create_symlink(root / "shared.txt", open / "elsewhere");
  for (const fs::path& p : {open, open / "storage"}) ::chmod(p.c_str(), 0755);
  for (const fs::path& p : {open / "cookies", open / "storage" / "localstorage.sqlite3"}) ::chmod(p.c_str(), 0644);
  ASSERT_TRUE(keep_private_tree(open));
  EXPECT_EQ(mode_of(open), 0700u);
  EXPECT_EQ(mode_of(open / "storage"), 0700u);
  EXPECT_EQ(mode_of(open / "cookies"), 0600u);
  EXPECT_EQ(mode_of(open / "storage" / "localstorage.sqlite3"), 0600u);
  EXPECT_EQ(mode_of(root / "shared.txt"), 0644u) << "a link's target is not ours";

  // Here cache is missing as well, so the parent is created along with the folder.
  ASSERT_TRUE(keep_private_tree(root / "cache" / "mirel-app"));
  EXPECT_EQ(mode_of(root / "cache" / "mirel-app"), 0700u);
  ::chmod((open / "cookies").c_str(), 0644);
  // The top folder is 0700 since the first call, and that alone decides: the cookies file just
  // opened to 0644 again keeps its mode.
  ASSERT_TRUE(keep_private_tree(open));
  EXPECT_EQ(mode_of(open / "cookies"), 0644u) << "a private folder is not walked";

  std::ofstream(root / "in-the-way") << "a file";
  EXPECT_FALSE(keep_private_tree(root / "in-the-way"));
}

// The command line GTK leaves: the two options of the server's advice.
TEST(ShellOptions, ReadOrRefused) {
  using Args = std::vector<std::string_view>;
  // The arguments are views of string literals, which live as long as the program, so the vector
  // can be passed by value without the texts going away.
  auto read = [](Args args) { return read_shell_options(args); };
  const auto none = read({});
  ASSERT_TRUE(none) << none.error();
  // A port that was not given stays empty, which keeps it apart from --port 0, a valid value
  // checked below.
  EXPECT_FALSE(none->port.has_value());
  EXPECT_FALSE(none->data_dir.has_value());
  auto both = read({"--port", "0", "--data-dir", "/tmp/shop"});
  ASSERT_TRUE(both);
  EXPECT_EQ(both->port, 0);
  EXPECT_EQ(both->data_dir, fs::path("/tmp/shop"));
  const auto top = read({"--port", "65535"});
  ASSERT_TRUE(top) << top.error();
  EXPECT_EQ(top->port, 65535);
  const auto help = read({"--help"});
  ASSERT_TRUE(help) << help.error();
  // Help is a successful result with a flag set, not an error.
  EXPECT_TRUE(help->help);
  // The number must be digits only, within the 16 bits of a port: signs and trailing letters are
  // refused, and 65536 is the first value too large. A missing value and an empty one get
  // different messages.
  const std::pair<Args, std::string> refusals[] = {
      {{"--port", "65536"}, "--port takes a whole number from 0 to 65535, not '65536'"},
      {{"--port", "-1"}, "--port takes a whole number from 0 to 65535, not '-1'"},
      {{"--port", "+80"}, "--port takes a whole number from 0 to 65535, not '+80'"},
      {{"--port", "80x"}, "--port takes a whole number from 0 to 65535, not '80x'"},
      {{"--port", ""}, "--port takes a whole number from 0 to 65535, not ''"},
      {{"--port"}, "--port needs a value (N)"},
      {{"--data-dir"}, "--data-dir needs a value (DIR)"},
      {{"--data-dir", ""}, "--data-dir needs a folder"},
      {{"--app-key-file", "k"}, "unknown option '--app-key-file'"},
  };
  for (const auto& [args, text] : refusals) {
    auto r = read(args);
    ASSERT_FALSE(r) << text;
    EXPECT_EQ(r.error(), text);
  }
  EXPECT_TRUE(shell_usage().starts_with("usage: mirel-app [--data-dir DIR] [--port N]\n"));
}

// Stands in for the desktop: it answers as its two flags say and records each call in order, so a
// test can compare the whole sequence and also see that nothing more was called.
struct DeskDouble : RuntimeDesk {
  bool present = false, answer = false;
  std::vector<std::string> calls;
  bool runtime_present() override {
    calls.push_back("probe");
    return present;
  }
  bool ask_yes_no(const std::string& caption, const std::string& text) override {
    // Records the length of the text in bytes instead of the text itself, which keeps the expected
    // strings short.
    calls.push_back("ask " + caption + " " + std::to_string(text.size()));
    return answer;
  }
  void open_page(const std::string& uri) override { calls.push_back("open " + uri); }
};

// With the runtime present the result is nullopt after the probe alone. Without it the user is
// asked and the result is 0 for either answer; only a yes opens the page.
TEST(RuntimeCheck, MissingRuntimeRoad) {
  const std::string ask = "ask Quokla " + std::to_string(std::string(kRuntimeDialogText).size());
  DeskDouble present;
  present.present = true;
  EXPECT_EQ(check_runtime(present), std::nullopt);
  EXPECT_EQ(present.calls, (std::vector<std::string>{"probe"}));

  DeskDouble no;
  EXPECT_EQ(check_runtime(no), 0);
  EXPECT_EQ(no.calls, (std::vector<std::string>{"probe", ask}));

  DeskDouble yes;
  yes.answer = true;
  EXPECT_EQ(check_runtime(yes), 0);
  EXPECT_EQ(yes.calls, (std::vector<std::string>{"probe", ask, "open " + std::string(kRuntimeDownloadPage)}));
  EXPECT_EQ(std::string(kRuntimeDownloadPage).size(), 56u);
  EXPECT_TRUE(std::string(kRuntimeDialogText).ends_with("Mở trang tải ngay?"));
}

}  // namespace
}  // namespace mirel::shell
