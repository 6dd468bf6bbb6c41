#pragma once
// The error value every fallible operation returns (never throws).
#include <expected>
#include <string>
#include <string_view>

namespace mirel {

// An error reported by the database library.
struct DbError {
  int code = 0;          // extended SQLite result code
  std::string message;   // the library's text
};

class ApiError {
 public:
  enum class Kind { Code, CodeMessage, NotAuth, Db };

  static ApiError code(std::string_view code) { return ApiError(Kind::Code, std::string(code), {}); }
  static ApiError code_message(std::string_view code, std::string message) {
    return ApiError(Kind::CodeMessage, std::string(code), std::move(message));
  }
  static ApiError not_auth() { return ApiError(Kind::NotAuth, {}, {}); }
  static ApiError db(DbError error) {
    ApiError e(Kind::Db, "DB_ERROR", error.message);
    e.db_ = std::move(error);
    return e;
  }

  Kind kind() const { return kind_; }
  const std::string& code() const { return code_; }
  const std::string& message() const { return message_; }
  const DbError& db_error() const { return db_; }

  // Text form used in log lines: the code; "code: message"; "not auth"; the
  // database's own text.
  std::string text() const {
    switch (kind_) {
      case Kind::Code: return code_;
      case Kind::CodeMessage: return code_ + ": " + message_;
      case Kind::NotAuth: return "not auth";
      case Kind::Db: return db_.message;
    }
    return code_;
  }

 private:
  ApiError(Kind kind, std::string code, std::string message)
      : kind_(kind), code_(std::move(code)), message_(std::move(message)) {}
  Kind kind_;
  std::string code_;
  std::string message_;
  DbError db_;
};

template <class T>
using Result = std::expected<T, ApiError>;
using Status = std::expected<void, ApiError>;

inline std::unexpected<ApiError> fail(ApiError e) { return std::unexpected(std::move(e)); }
inline std::unexpected<ApiError> fail_code(std::string_view code) { return std::unexpected(ApiError::code(code)); }
inline std::unexpected<ApiError> fail_message(std::string_view code, std::string message) {
  return std::unexpected(ApiError::code_message(code, std::move(message)));
}

// The commonest error: INVALID_DATA with an optional message of its own.
inline ApiError make_invalid_data_error(std::string message = {}) {
  return message.empty() ? ApiError::code("INVALID_DATA") : ApiError::code_message("INVALID_DATA", std::move(message));
}

// The refusal of a body that breaks its route's rules: "validate".
inline std::unexpected<ApiError> fail_validate() { return fail_code("validate"); }

// The same as a failure to return.
inline std::unexpected<ApiError> fail_invalid_data(std::string message = {}) {
  return std::unexpected(make_invalid_data_error(std::move(message)));
}

// A programming fault (a table or field the schema lacks, a misuse of the
// record store). It never comes from request data. It is thrown, caught at the
// request boundary and answered as a server failure; it is the one exception
// the code base uses.
struct FatalError {
  std::string message;
};
[[noreturn]] inline void fatal(std::string message) { throw FatalError{std::move(message)}; }

}  // namespace mirel
