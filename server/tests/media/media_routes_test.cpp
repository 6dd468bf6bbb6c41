// Pictures through HTTP: the declared type decides the stored name, the
// refusals write nothing, the URL takes the request's host, and a stored
// name is served back byte for byte without a key.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>

#include <regex>

#include "shop_fixture.hpp"

namespace mirel::test {
namespace {

struct MediaFixture : ShopFixture {
  fs::path images() const { return server->data_dir() / "mirel-images"; }

  std::size_t stored_count() const {
    std::size_t n = 0;
    std::error_code ec;
    for (auto it = fs::directory_iterator(images(), ec); !ec && it != fs::directory_iterator(); ++it) ++n;
    return n;
  }

  // Upload with the session; a content type only when given.
  TJson upload(const std::string& bytes, const std::optional<std::string>& type,
               httplib::Headers extra = {}) {
    auto h = server->headers(token());
    h.insert(extra.begin(), extra.end());
    auto r = type ? server->client().Post("/media/upload", h, bytes, type->c_str())
                  : server->client().Post("/media/upload", h, bytes, "");
    return TestServer::parse(r);
  }

  // GET without app key or token.
  httplib::Result fetch(const std::string& name) {
    return httplib::Client("127.0.0.1", server->port()).Get("/media/" + name);
  }
};

const std::string kUnsupported = "Chỉ hỗ trợ ảnh JPG, PNG, WEBP, GIF";

TEST(MediaRoutes, DeclaredTypeDecidesNameAndServedType) {
  MediaFixture f;
  struct Case {
    std::string type, ext, served;
  };
  const std::vector<Case> cases = {
      {"image/jpeg", "jpg", "image/jpeg"},
      {"image/jpg", "jpg", "image/jpeg"},
      {"image/png; charset=binary", "png", "image/png"},
      {"  image/png\t", "png", "image/png"},
      {"image/gif", "gif", "image/gif"},  // PNG bytes declared as GIF stay GIF
      {"image/webp", "webp", "image/webp"},
  };
  const std::string bytes("\x89PNG\r\n\x1a\n\0\x01\xff tail", 17);
  const std::string host = "127.0.0.1:" + std::to_string(f.server->port());
  for (const auto& c : cases) {
    TJson reply = f.upload(bytes, c.type);
    ASSERT_TRUE(ok(reply)) << c.type << ": " << reply.dump();
    EXPECT_EQ(keys_of(reply), (std::vector<std::string>{"error", "url"}));
    std::string url = reply["url"];
    std::smatch m;
    ASSERT_TRUE(std::regex_match(url, m, std::regex("http://" + host + "/media/([0-9a-f]{32}\\.([a-z]+))"))) << url;
    EXPECT_EQ(m[2].str(), c.ext) << c.type;
    EXPECT_EQ(read_file(f.images() / m[1].str()), bytes) << c.type;
    auto served = f.fetch(m[1].str());
    ASSERT_TRUE(served) << c.type;
    EXPECT_EQ(served->status, 200);
    EXPECT_EQ(served->get_header_value("Content-Type"), c.served);
    EXPECT_EQ(served->get_header_value("Cache-Control"), "public, max-age=31536000, immutable");
    EXPECT_EQ(served->body, bytes);
  }
  EXPECT_EQ(f.stored_count(), cases.size());
}

TEST(MediaRoutes, RefusalsWriteNothing) {
  MediaFixture f;
  struct Case {
    std::string name;
    std::optional<std::string> type;
    std::string body;
    TJson reply;
  };
  const std::vector<Case> cases = {
      {"upper-case type", "IMAGE/PNG", "x", refusal(kUnsupported)},
      {"x-png", "image/x-png", "x", refusal(kUnsupported)},
      {"svg", "image/svg+xml", "<svg/>", refusal(kUnsupported)},
      {"no type", std::nullopt, "x", refusal(kUnsupported)},
      {"type checked before the empty body", "text/plain", "", refusal(kUnsupported)},
      {"empty body", "image/png", "", refusal(kInvalidDataMessage)},
  };
  for (const auto& c : cases) EXPECT_EQ(f.upload(c.body, c.type), c.reply) << c.name;
  // A control character in a header value breaks the message's framing:
  // the parser refuses it before any route (400).
  auto unreadable = f.server->client().Post("/media/upload", f.server->headers(f.token()), "x", "image/png\x7f");
  ASSERT_TRUE(unreadable);
  EXPECT_EQ(unreadable->status, 400);
  auto no_token = f.server->client().Post("/media/upload", f.server->headers(), "x", "image/png");
  ASSERT_TRUE(no_token);
  EXPECT_EQ(TJson::parse(no_token->body), TJson({{"error", "not auth"}}));
  EXPECT_EQ(f.stored_count(), 0u);
}

TEST(MediaRoutes, UnwritableImagesFolder) {
  MediaFixture f;
  fs::remove_all(f.images());
  std::ofstream(f.images()) << "a file where the folder was";
  EXPECT_EQ(f.upload("x", "image/png"), refusal("Không lưu được ảnh"));
  f.server->stop();
  EXPECT_NE(f.server->err().find("Lưu ảnh lỗi: Not a directory"), std::string::npos) << f.server->err();
}

TEST(MediaRoutes, UrlHostRule) {
  MediaFixture f;
  TJson given = f.upload("x", "image/png", {{"Host", "localhost:5328"}});
  EXPECT_TRUE(std::regex_match(given.value("url", ""), std::regex("http://localhost:5328/media/[0-9a-f]{32}\\.png")))
      << given.dump();
  TJson unreadable = f.upload("x", "image/png", {{"Host", "h\xc3\xa9st"}});
  EXPECT_TRUE(
      std::regex_match(unreadable.value("url", ""), std::regex("http://127\\.0\\.0\\.1:5328/media/[0-9a-f]{32}\\.png")))
      << unreadable.dump();
}

TEST(MediaRoutes, ServingNamesAndMissingFiles) {
  MediaFixture f;
  const std::string hex = "0123456789abcdef0123456789abcdef";
  const std::string upper = "0123456789ABCDEF0123456789ABCDEF.webp";
  for (const auto& name : {upper, hex + ".PNG", hex + ".jpeg", hex + ".png.png", hex.substr(1) + ".png",
                           hex + "0.png", "x" + hex.substr(1) + ".png"}) {
    std::ofstream(f.images() / name, std::ios::binary) << "stored";
  }
  fs::create_directories(f.images() / (hex + ".gif"));
  struct Case {
    std::string name;
    int status;
  };
  const std::vector<Case> cases = {
      {upper, 200},                   // upper-case digits pass the check
      {hex + ".jpg", 404},            // valid, never stored
      {hex + ".gif", 404},            // a folder
      {hex + ".PNG", 404},  {hex + ".jpeg", 404},         {hex + ".png.png", 404},
      {hex.substr(1) + ".png", 404},  {hex + "0.png", 404}, {"x" + hex.substr(1) + ".png", 404},
  };
  for (const auto& c : cases) {
    auto r = f.fetch(c.name);
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ(r->status, c.status) << c.name;
    if (c.status == 404) {
      EXPECT_EQ(r->body, "") << c.name;
      EXPECT_FALSE(r->has_header("Content-Type")) << c.name;
    } else {
      EXPECT_EQ(r->body, "stored");
      EXPECT_EQ(r->get_header_value("Content-Type"), "image/webp");
    }
  }
}

// The status line the server answers to a request head alone: a body longer
// than the route's limit is refused from its declared length, unread.
std::string status_of_head(int port, const std::string& head) {
  const int fd = connect_loopback(port, 20);
  if (fd < 0) return {};
  std::string got;
  if (send_all(fd, head)) {
    char buf[256];
    for (ssize_t n; got.find("\r\n") == std::string::npos && (n = ::recv(fd, buf, sizeof buf, 0)) > 0;)
      got.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return got.substr(0, got.find("\r\n"));
}

TEST(MediaRoutes, BodyLimitIsTwentyMebibytes) {
  MediaFixture f;
  const std::size_t limit = 20u * 1024 * 1024;
  EXPECT_TRUE(ok(f.upload(std::string(limit, 'x'), "image/jpeg")));
  auto head = [&](std::size_t length) {
    return "POST /media/upload HTTP/1.1\r\nHost: x\r\nx-app-key: " + f.server->key() + "\r\ntoken: " + f.token() +
           "\r\nContent-Type: image/png\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
  };
  EXPECT_TRUE(status_of_head(f.server->port(), head(limit + 1)).starts_with("HTTP/1.1 413")) << "over the limit";
  EXPECT_EQ(f.stored_count(), 1u);
}

}  // namespace
}  // namespace mirel::test
