/*
 * Turns the bytes of an .xlsx package into sheets of typed cells, streaming its XML parts through
 * expat rather than building a document tree. The package relationships lead to the workbook part,
 * whose own relationships lead to shared strings, styles and sheets. Strings and styles are parsed
 * before any sheet, because a cell is resolved against both at the moment its element closes.
 * Handlers report trouble through a `failed` flag, which parse_entry turns into a false result and
 * read_xlsx_workbook into an error for the whole workbook. Shared strings and sheet cells draw on
 * one memory budget, and a grid needs finish() after its last add() before lookups work.
 */
#include "text/xlsx_reader.hpp"

#include <expat.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <map>
#include <optional>
#include <unordered_map>

#include "text/values.hpp"
#include "text/zip_archive.hpp"

namespace mirel {

// ---- CellGrid ----

const Cell& CellGrid::at(std::uint32_t row, std::uint32_t col) const {
  // Static, so that the reference returned for a position without a cell stays valid after the
  // call.
  static const Cell kEmpty;
  auto cells = row_cells(row);
  auto it = std::lower_bound(cells.begin(), cells.end(), col, [](const GridCell& c, std::uint32_t v) { return c.col < v; });
  return it != cells.end() && it->col == col ? it->value : kEmpty;
}

// Both this lookup and at() are binary searches, so they need the rows and columns sorted, which
// finish() guarantees. The span points into the grid's own storage and is invalidated by a later
// add() or finish(). A row with no cells gives an empty span.
std::span<const GridCell> CellGrid::row_cells(std::uint32_t row) const {
  auto it = std::lower_bound(rows_.begin(), rows_.end(), row, [](const RowSpan& r, std::uint32_t v) { return r.row < v; });
  if (it == rows_.end() || it->row != row) return {};
  return std::span<const GridCell>(cells_.data() + it->begin, it->end - it->begin);
}

// Appends without searching: a cell joins the last run when it has the same row, otherwise it
// opens a new run. Rows arriving as 3, 2, 3 therefore give three runs, two of them for row 3, and
// in_order_ turns false so that finish() joins them.
void CellGrid::add(std::uint32_t row, std::uint32_t col, Cell value) {
  const auto index = static_cast<std::uint32_t>(cells_.size());
  if (rows_.empty() || rows_.back().row != row) {
    if (!rows_.empty() && row < rows_.back().row) in_order_ = false;
    rows_.push_back(RowSpan{row, index, index});
  } else if (col <= cells_.back().col) {
    // An equal column counts as out of order too, so a repeated position also goes through
    // sort_and_merge, where the duplicate is dropped.
    in_order_ = false;
  }
  cells_.push_back(GridCell{col, std::move(value)});
  rows_.back().end = index + 1;
}

// Has to run after the last add() and before any lookup. It settles the order, gives back spare
// capacity and then works out the bounds of the used area; an empty grid leaves those bounds
// untouched.
void CellGrid::finish() {
  // Writers put rows and cells in order; then the runs are the rows and no
  // position repeats.
  if (!in_order_) sort_and_merge();
  in_order_ = true;
  cells_.shrink_to_fit();
  rows_.shrink_to_fit();
  if (cells_.empty()) return;
  first_row_ = rows_.front().row;
  last_row_ = rows_.back().row;
  first_col_ = cells_[rows_.front().begin].col;
  last_col_ = first_col_;
  // Columns ascend within a row, so its first and last cells are enough to widen the bounds, with
  // no need to visit the cells between them.
  for (const RowSpan& r : rows_) {
    first_col_ = std::min(first_col_, cells_[r.begin].col);
    last_col_ = std::max(last_col_, cells_[r.end - 1].col);
  }
}

// Sorts indices rather than the cells themselves, since a cell does not know its row: the runs are
// first spread out into one row number per cell. The rows are then rebuilt from scratch over the
// sorted cells.
void CellGrid::sort_and_merge() {
  std::vector<std::uint32_t> cell_rows(cells_.size());
  for (const RowSpan& r : rows_) std::fill(cell_rows.begin() + r.begin, cell_rows.begin() + r.end, r.row);
  std::vector<std::uint32_t> order(cells_.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  // Stability matters here: cells at the same position stay in the order they were added, so the
  // last of them is the one that overwrites the others below.
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    if (cell_rows[a] != cell_rows[b]) return cell_rows[a] < cell_rows[b];
    return cells_[a].col < cells_[b].col;
  });
  // A repeated position keeps the later value.
  std::vector<GridCell> kept;
  kept.reserve(cells_.size());
  rows_.clear();
  for (std::uint32_t i : order) {
    const std::uint32_t row = cell_rows[i];
    // The check on rows_ comes first because it also proves that `kept` has a last element to
    // compare with.
    if (!rows_.empty() && rows_.back().row == row && kept.back().col == cells_[i].col) {
      kept.back() = std::move(cells_[i]);
      continue;
    }
    const auto index = static_cast<std::uint32_t>(kept.size());
    if (rows_.empty() || rows_.back().row != row) rows_.push_back(RowSpan{row, index, index});
    kept.push_back(std::move(cells_[i]));
    rows_.back().end = index + 1;
  }
  cells_ = std::move(kept);
}

namespace {

// ---- XML streaming ----

std::string_view local_name(const char* name) {
  std::string_view n(name);
  auto colon = n.rfind(':');
  return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

// The value of an attribute by its local name (`r:id` answers "id" only
// when `prefixed`, so that a plain "id" is not taken for it).
const char* attribute(const char** attrs, std::string_view name, bool prefixed = false) {
  // Expat passes names and values alternately in one array ended by a null pointer, hence the step
  // of two.
  for (int i = 0; attrs[i]; i += 2) {
    std::string_view full(attrs[i]);
    bool has_prefix = full.find(':') != std::string_view::npos;
    if (has_prefix == prefixed && local_name(attrs[i]) == name) return attrs[i + 1];
  }
  return nullptr;
}

// Elements nested deeper than this fail the part: workbook parts nest a
// dozen levels, and each open element costs the parser memory.
constexpr int kMaxXmlDepth = 256;
// What the cells and shared strings of one workbook may hold in memory, in
// bytes (a cell counts its size and its text), so that a small package of
// many references to one long shared string cannot multiply it.
constexpr std::uint64_t kWorkbookKeptBytes = 128ull * 1024 * 1024;

// Base of the part readers. Once `failed` is set nothing here clears it: start() and end() are no
// longer called, has_room() keeps answering false, and parse_entry stops feeding the parser.
struct XmlHandler {
  virtual ~XmlHandler() = default;
  virtual void start(std::string_view name, const char** attrs) = 0;
  virtual void end(std::string_view name) = 0;
  virtual void text(const char*, int) {}
  bool failed = false;
  std::uint64_t part_size = 0;  // the declared size as far as the stored bytes allow; set before parsing
  int depth = 0;                // elements open
  std::uint64_t* kept_left = nullptr;  // the workbook's kept bytes still free; none: not counted

  // True when `bytes` more fit in what the workbook may keep; otherwise the
  // part has failed.
  bool has_room(std::uint64_t bytes) {
    // Only checks, without charging: text() uses it while a string is still growing, and keep()
    // charges the final size once. Without the early check a single huge string could outgrow the
    // budget before its element closes.
    if (kept_left != nullptr && bytes > *kept_left) failed = true;
    return !failed;
  }
  // has_room, and the bytes charged to the workbook.
  bool keep(std::uint64_t bytes) {
    if (!has_room(bytes)) return false;
    if (kept_left != nullptr) *kept_left -= bytes;
    return true;
  }
};

// The parser's callbacks: depth bounded, a document type declaration (and so
// any entity) refused, since no workbook part has one.
void set_xml_callbacks(XML_Parser parser) {
  // Names reach the handlers without their namespace prefix, so `<x:row>` and `<row>` are treated
  // alike.
  XML_SetElementHandler(
      parser,
      [](void* data, const char* name, const char** attrs) {
        auto* handler = static_cast<XmlHandler*>(data);
        if (++handler->depth > kMaxXmlDepth) handler->failed = true;
        if (!handler->failed) handler->start(local_name(name), attrs);
      },
      [](void* data, const char* name) {
        auto* handler = static_cast<XmlHandler*>(data);
        --handler->depth;
        if (!handler->failed) handler->end(local_name(name));
      });
  XML_SetCharacterDataHandler(parser,
                              [](void* data, const char* s, int len) { static_cast<XmlHandler*>(data)->text(s, len); });
  XML_SetStartDoctypeDeclHandler(parser, [](void* data, const char*, const char*, const char*, int) {
    static_cast<XmlHandler*>(data)->failed = true;
  });
}

// Runs one package entry through a handler. False covers an entry that is missing, cannot be read
// whole, is malformed XML or was refused by the handler, so callers that tolerate an absent part
// test contains() first. The handler may be partly filled after a failure.
bool parse_entry(ZipArchive& zip, const std::string& name, XmlHandler& handler) {
  auto entry = zip.open_entry(name);
  if (!entry) return false;
  handler.part_size = entry->plausible_size();
  XML_Parser parser = XML_ParserCreate("UTF-8");
  if (!parser) return false;
  XML_SetUserData(parser, &handler);
  set_xml_callbacks(parser);
  // Returning false from the callback ends the read early, so a part that has failed is not
  // inflated to its end.
  bool ok = entry->read([&](const char* data, std::size_t size) {
               return XML_Parse(parser, data, static_cast<int>(size), 0) == XML_STATUS_OK && !handler.failed;
             }) == ZipReadEnd::Whole;
  // The empty final call tells expat that the input is over; without it a document cut off before
  // its closing tags would pass as complete.
  ok = ok && XML_Parse(parser, nullptr, 0, 1) == XML_STATUS_OK && !handler.failed;
  XML_ParserFree(parser);
  return ok;
}

// OOXML escapes characters XML cannot carry as _xHHHH_ (UTF-16 code units).
std::string decode_ooxml_escapes(std::string text) {
  if (text.find("_x") == std::string::npos) return text;
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    unsigned code = 0;
    // All four characters must be hex digits, which from_chars shows by stopping exactly at the
    // closing underscore. Something like "_x12G4_" fails that test and is copied as it stands.
    if (i + 7 <= text.size() && text[i] == '_' && text[i + 1] == 'x' && text[i + 6] == '_' &&
        std::from_chars(text.data() + i + 2, text.data() + i + 6, code, 16).ptr == text.data() + i + 6) {
      if (code < 0x80) {
        out += static_cast<char>(code);
      } else if (code < 0x800) {
        // The code is written as UTF-8 in two or three bytes: 0x00E9 becomes C3 A9.
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
      } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
      }
      i += 7;
      continue;
    }
    out += text[i++];
  }
  return out;
}

// ---- package parts ----

struct Relationships : XmlHandler {
  std::map<std::string, std::string> target_by_id;
  std::map<std::string, std::string> target_by_type;  // the type's last segment
  void start(std::string_view name, const char** attrs) override {
    if (name != "Relationship") return;
    const char* id = attribute(attrs, "Id");
    const char* target = attribute(attrs, "Target");
    const char* type = attribute(attrs, "Type");
    if (!target) return;
    if (id) target_by_id[id] = target;
    if (type) {
      std::string_view t(type);
      // A type without a slash is kept whole, because npos + 1 wraps to 0.
      target_by_type.emplace(std::string(t.substr(t.rfind('/') + 1)), target);
    }
  }
  void end(std::string_view) override {}
};

// The part a relationship target names, from the folder of its source part.
std::string resolve_target(std::string_view folder, std::string_view target) {
  if (!target.empty() && target.front() == '/') return std::string(target.substr(1));
  std::string path(folder);
  while (target.starts_with("../")) {
    target.remove_prefix(3);
    if (!path.empty()) path.pop_back();
    auto slash = path.rfind('/');
    path = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  }
  return path + std::string(target);
}

// Keeps the trailing slash, so that callers can append a name directly; a part at the package root
// gives an empty string.
std::string folder_of(std::string_view part) {
  auto slash = part.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(part.substr(0, slash + 1));
}

// "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels".
std::string rels_of(std::string_view part) {
  return folder_of(part) + "_rels/" + std::string(part.substr(part.rfind('/') + 1)) + ".rels";
}

// Lists the sheets in workbook order, which is also the order of the final result. The sheet's
// link to its part is the prefixed id attribute, so a sheet lacking it or a name fails the part.
struct WorkbookPart : XmlHandler {
  struct Entry {
    std::string name, rel_id;
    bool hidden = false;
  };
  std::vector<Entry> sheets;
  bool date1904 = false;
  void start(std::string_view name, const char** attrs) override {
    if (name == "workbookPr") {
      const char* flag = attribute(attrs, "date1904");
      date1904 = flag && (std::strcmp(flag, "1") == 0 || std::strcmp(flag, "true") == 0);
    } else if (name == "sheet") {
      const char* sheet_name = attribute(attrs, "name");
      const char* rel_id = attribute(attrs, "id", true);
      const char* state = attribute(attrs, "state");
      if (!sheet_name || !rel_id) {
        failed = true;
        return;
      }
      // A missing state means visible; any other value than "visible" marks the sheet hidden,
      // which covers both "hidden" and "veryHidden".
      sheets.push_back(Entry{sheet_name, rel_id, state && std::strcmp(state, "visible") != 0});
    }
  }
  void end(std::string_view) override {}
};

// Cells refer to these strings by position, so each `si` must yield exactly one item, even an
// empty one. A rich string spreads its text over several `t` elements, which are joined because
// `current` is cleared only at the next `si`. Text under `rPh` is a reading aid for the string and
// is left out.
struct SharedStrings : XmlHandler {
  std::vector<std::string> items;
  std::string current;
  int phonetic_depth = 0;
  bool in_t = false;
  void start(std::string_view name, const char**) override {
    if (name == "si") current.clear();
    else if (name == "rPh") ++phonetic_depth;
    else if (name == "t") in_t = phonetic_depth == 0;
  }
  void end(std::string_view name) override {
    // Charged at the size before decoding, which is an upper bound because decoding never
    // lengthens a text.
    if (name == "si" && keep(sizeof(std::string) + current.size()))
      items.push_back(decode_ooxml_escapes(std::move(current)));
    else if (name == "rPh") --phonetic_depth;
    else if (name == "t") in_t = false;
  }
  void text(const char* s, int len) override {
    if (in_t && has_room(current.size() + static_cast<std::size_t>(len)))
      current.append(s, static_cast<std::size_t>(len));
  }
};

// Whether a custom number format shows a date, a time or a duration: a
// date or time letter outside quoted text, escapes and bracketed colours or
// conditions ([h], [mm] and [ss] are elapsed-time fields and count).
bool is_date_format_code(std::string_view code) {
  // Only the first section decides (positive numbers).
  bool in_quote = false;
  for (std::size_t i = 0; i < code.size(); ++i) {
    char c = code[i];
    if (in_quote) {
      if (c == '"') in_quote = false;
      continue;
    }
    // A backslash, underscore or asterisk takes the next character as a literal, a width or a
    // fill, so that character is skipped: `0\d` is no date.
    if (c == '"') in_quote = true;
    else if (c == '\\' || c == '_' || c == '*') ++i;
    else if (c == ';') return false;
    else if (c == '[') {
      auto close = code.find(']', i);
      if (close == std::string_view::npos) return false;
      std::string_view inner = code.substr(i + 1, close - i - 1);
      if (!inner.empty() && (inner.find_first_not_of("hH") == std::string_view::npos ||
                             inner.find_first_not_of("mM") == std::string_view::npos ||
                             inner.find_first_not_of("sS") == std::string_view::npos))
        return true;
      i = close;
    } else {
      switch (c) {
        case 'y': case 'Y': case 'm': case 'M': case 'd': case 'D': case 'h': case 'H': case 's': case 'S':
          return true;
        default:
          break;
      }
    }
  }
  return false;
}

// Asked only for an id the workbook does not define itself; a custom format under the same id
// wins. The ranges include both ends.
bool is_builtin_date_format(unsigned id) {
  return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58) ||
         (id >= 71 && id <= 81);
}

// Reduces each cell style to one question: does its number format show a date? The answer is fixed
// when the `xf` is read, so the `numFmt` elements have to come before `cellXfs`, as they do in the
// schema's order.
struct Styles : XmlHandler {
  std::unordered_map<unsigned, bool> custom_is_date;
  std::vector<bool> xf_is_date;  // by cell style index
  bool in_cell_xfs = false;
  void start(std::string_view name, const char** attrs) override {
    if (name == "numFmt") {
      const char* id = attribute(attrs, "numFmtId");
      const char* code = attribute(attrs, "formatCode");
      if (id && code) custom_is_date[static_cast<unsigned>(std::strtoul(id, nullptr, 10))] = is_date_format_code(code);
    } else if (name == "cellXfs") {
      in_cell_xfs = true;
    } else if (name == "xf" && in_cell_xfs) {
      const char* id_text = attribute(attrs, "numFmtId");
      unsigned id = id_text ? static_cast<unsigned>(std::strtoul(id_text, nullptr, 10)) : 0;
      auto custom = custom_is_date.find(id);
      xf_is_date.push_back(custom != custom_is_date.end() ? custom->second : is_builtin_date_format(id));
    }
  }
  void end(std::string_view name) override {
    if (name == "cellXfs") in_cell_xfs = false;
  }
};

// "B12" -> (row 11, column 1); none when the reference does not read.
std::optional<std::pair<std::uint32_t, std::uint32_t>> parse_cell_ref(std::string_view ref) {
  std::uint64_t col = 0;
  std::size_t i = 0;
  while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z') {
    col = col * 26 + static_cast<std::uint64_t>(ref[i] - 'A' + 1);
    // Checked inside the loop, so a long run of letters cannot overflow. "XFD", the last column,
    // gives exactly 16384 and passes.
    if (col > 16384) return std::nullopt;
    ++i;
  }
  std::uint64_t row = 0;
  auto [ptr, ec] = std::from_chars(ref.data() + i, ref.data() + ref.size(), row);
  if (i == 0 || ec != std::errc() || ptr != ref.data() + ref.size() || row == 0 || row > 1048576) return std::nullopt;
  return std::pair{static_cast<std::uint32_t>(row - 1), static_cast<std::uint32_t>(col - 1)};
}

std::optional<CellErrorKind> error_kind(std::string_view text) {
  static const std::pair<std::string_view, CellErrorKind> kinds[] = {
      {"#DIV/0!", CellErrorKind::Div0}, {"#N/A", CellErrorKind::NotAvailable}, {"#NAME?", CellErrorKind::Name},
      {"#NULL!", CellErrorKind::Null},  {"#NUM!", CellErrorKind::Num},         {"#REF!", CellErrorKind::Ref},
      {"#VALUE!", CellErrorKind::Value}, {"#GETTING_DATA", CellErrorKind::GettingData}};
  for (const auto& [name, kind] : kinds)
    if (name == text) return kind;
  return std::nullopt;
}

// The t attribute of a cell.
enum class XlsxValueType : std::uint8_t { Number, Shared, Inline, FormulaText, Boolean, Error, IsoDate };

// An absent or unknown type reads as a number, which also covers the explicit "n".
XlsxValueType xlsx_value_type(const char* t) {
  if (!t) return XlsxValueType::Number;
  const std::string_view type(t);
  if (type == "s") return XlsxValueType::Shared;
  if (type == "inlineStr") return XlsxValueType::Inline;
  if (type == "str") return XlsxValueType::FormulaText;
  if (type == "b") return XlsxValueType::Boolean;
  if (type == "e") return XlsxValueType::Error;
  if (type == "d") return XlsxValueType::IsoDate;
  return XlsxValueType::Number;
}

// The number of cells a dimension ("A1:AD50001", or one cell "A1") spans,
// at most `cap`; 0 when it does not read.
std::size_t dimension_cells(std::string_view ref, std::size_t cap) {
  const auto colon = ref.find(':');
  auto first = parse_cell_ref(ref.substr(0, colon));
  auto last = colon == std::string_view::npos ? first : parse_cell_ref(ref.substr(colon + 1));
  if (!first || !last || last->first < first->first || last->second < first->second) return 0;
  const std::uint64_t cells =
      std::uint64_t{last->first - first->first + 1} * std::uint64_t{last->second - first->second + 1};
  return static_cast<std::size_t>(std::min<std::uint64_t>(cells, cap));
}

// The elements of a sheet part the reader acts on, told apart by their
// lengths first: they come millions of times.
enum class SheetTag : std::uint8_t { Other, Row, Cell, Value, Inline, Text, Phonetic, Dimension };

SheetTag sheet_tag(std::string_view name) {
  switch (name.size()) {
    case 1:
      return name[0] == 'c' ? SheetTag::Cell : name[0] == 'v' ? SheetTag::Value : name[0] == 't' ? SheetTag::Text : SheetTag::Other;
    case 2:
      return name == "is" ? SheetTag::Inline : SheetTag::Other;
    case 3:
      return name == "row" ? SheetTag::Row : name == "rPh" ? SheetTag::Phonetic : SheetTag::Other;
    default:
      return name == "dimension" ? SheetTag::Dimension : SheetTag::Other;
  }
}

// Builds one sheet's grid. Opening tags set the position, type and style and raise flags that say
// whether character data belongs to the value; the closing `c` hands everything to finish_cell.
// Text outside `v` and inline `t`, such as a formula, is dropped because no flag is up. The
// referenced strings and styles must outlive the object.
struct SheetPart : XmlHandler {
  const std::vector<std::string>& shared;
  const std::vector<bool>& xf_is_date;
  // Serial 0 of the 1904 system is 1904-01-01, which is serial 1462 in the 1900 system. Only cells
  // with a date style are shifted.
  double date_shift;  // added to serials: 1462 for the 1904 system
  CellGrid grid;

  std::uint32_t row = 0, col = 0;
  bool row_seen = false;
  XlsxValueType type = XlsxValueType::Number;
  std::size_t style = 0;
  std::string value;
  bool in_value = false, in_inline = false, in_t = false, in_cell = false;
  int phonetic_depth = 0;

  SheetPart(const std::vector<std::string>& s, const std::vector<bool>& x, double shift)
      : shared(s), xf_is_date(x), date_shift(shift) {}

  void start(std::string_view name, const char** attrs) override {
    const SheetTag tag = sheet_tag(name);
    if (tag == SheetTag::Row) {
      const char* r = attribute(attrs, "r");
      // The row number is optional: a row without one follows the previous row, and the first such
      // row is row 0.
      std::uint32_t next = row_seen ? row + 1 : 0;
      if (r) {
        unsigned long n = std::strtoul(r, nullptr, 10);
        if (n == 0 || n > 1048576) {
          failed = true;
          return;
        }
        next = static_cast<std::uint32_t>(n - 1);
      }
      row = next;
      row_seen = true;
      col = 0;
      cell_col_next = 0;
    } else if (tag == SheetTag::Cell) {
      // r, t and s in one pass (unprefixed names only).
      const char *r = nullptr, *t = nullptr, *s = nullptr;
      for (int i = 0; attrs[i]; i += 2) {
        if (attrs[i][0] == '\0' || attrs[i][1] != '\0') continue;
        if (attrs[i][0] == 'r') r = attrs[i + 1];
        else if (attrs[i][0] == 't') t = attrs[i + 1];
        else if (attrs[i][0] == 's') s = attrs[i + 1];
      }
      if (r) {
        auto pos = parse_cell_ref(r);
        if (!pos) {
          failed = true;
          return;
        }
        // The row of a cell comes from its enclosing `row` element. The row in the cell's own
        // reference is used only when no row has been set yet.
        if (!row_seen) {
          row = pos->first;
          row_seen = true;
        }
        col = pos->second;
      } else {
        // A cell without a reference sits right after the previous one: following B3 it lands in
        // column 2, that is C.
        col = cell_col_next;
      }
      cell_col_next = col + 1;
      type = xlsx_value_type(t);
      // A missing s attribute means style 0, the first entry of `cellXfs`, and not "no style".
      style = s ? std::strtoul(s, nullptr, 10) : 0;
      value.clear();
      in_cell = true;
    } else if (tag == SheetTag::Dimension) {
      // Room for the cells the writer says the sheet spans; no more than
      // one per 16 bytes of the part, the shortest kept cell (<c><v>1</v></c>),
      // the part's size bounded by what its stored bytes can inflate to.
      if (const char* ref = attribute(attrs, "ref"); ref && grid.empty())
        grid.reserve(dimension_cells(ref, static_cast<std::size_t>(part_size / 16)));
    } else if (tag == SheetTag::Value && in_cell) {
      in_value = true;
    } else if (tag == SheetTag::Inline && in_cell) {
      in_inline = true;
    } else if (tag == SheetTag::Phonetic) {
      ++phonetic_depth;
    } else if (tag == SheetTag::Text && in_inline) {
      in_t = phonetic_depth == 0;
    }
  }

  void end(std::string_view name) override {
    const SheetTag tag = sheet_tag(name);
    if (tag == SheetTag::Value) in_value = false;
    else if (tag == SheetTag::Text) in_t = false;
    else if (tag == SheetTag::Phonetic) --phonetic_depth;
    else if (tag == SheetTag::Inline) in_inline = false;
    else if (tag == SheetTag::Cell && in_cell) {
      in_cell = false;
      finish_cell();
    }
  }

  void text(const char* s, int len) override {
    if ((in_value || in_t) && has_room(value.size() + static_cast<std::size_t>(len)))
      value.append(s, static_cast<std::size_t>(len));
  }

  // Turns the gathered text into a typed cell at the current position. For types other than inline
  // and formula text an empty value adds nothing, so cells that carry only formatting take no
  // memory and at() answers them with its empty cell.
  void finish_cell() {
    Cell cell;
    if (type == XlsxValueType::Inline) {
      cell.kind = CellKind::Text;
      cell.text = decode_ooxml_escapes(std::move(value));
    } else if (type == XlsxValueType::Shared) {
      if (value.empty()) return;
      unsigned long index = std::strtoul(value.c_str(), nullptr, 10);
      if (index >= shared.size()) {
        failed = true;
        return;
      }
      cell.kind = CellKind::Text;
      // Copied as it is, since shared strings were decoded when they were read. The copy is
      // charged to this cell again below, so a 1 MiB string referenced 200 times goes past the 128
      // MiB budget and fails the sheet.
      cell.text = shared[index];
    } else if (type == XlsxValueType::FormulaText) {
      cell.kind = CellKind::Text;
      cell.text = decode_ooxml_escapes(std::move(value));
    } else if (type == XlsxValueType::Boolean) {
      if (value.empty()) return;
      cell.kind = CellKind::Boolean;
      cell.boolean = value != "0";
    } else if (type == XlsxValueType::Error) {
      if (value.empty()) return;
      cell.kind = CellKind::Error;
      // An error text outside the known list still becomes an error cell, of kind Value.
      cell.error = error_kind(value).value_or(CellErrorKind::Value);
    } else if (type == XlsxValueType::IsoDate) {
      if (value.empty()) return;
      cell.kind = CellKind::IsoDateTime;
      cell.text = std::move(value);
    } else {
      if (value.empty()) return;
      auto number = parse_decimal_number(trim_unicode_whitespace(value));
      if (!number) {
        failed = true;
        return;
      }
      // A style index beyond the table is tolerated and the number stays a plain Float.
      if (style < xf_is_date.size() && xf_is_date[style]) {
        cell.kind = CellKind::DateTime;
        cell.number = *number + date_shift;
      } else {
        cell.kind = CellKind::Float;
        cell.number = *number;
      }
    }
    if (keep(sizeof(GridCell) + cell.text.size())) grid.add(row, col, std::move(cell));
  }

  // Column for the next cell without a reference, counted from 0; each new row sets it back to 0.
  std::uint32_t cell_col_next = 0;
};

}  // namespace

// All or nothing: the first part that cannot be read ends the call with a message, and sheets
// already parsed are discarded. Hidden sheets are read like the others and only marked.
std::expected<std::vector<XlsxSheet>, std::string> read_xlsx_workbook(std::string_view bytes) {
  auto zip = ZipArchive::open(bytes);
  if (!zip) return std::unexpected("not a zip package");

  // One counter for the shared strings and all sheets together. It is never refilled between
  // sheets, so the limit holds for the workbook as a whole.
  std::uint64_t kept_left = kWorkbookKeptBytes;
  Relationships package_rels;
  // The conventional location, used when the package has no relationships part or that part names
  // no officeDocument.
  std::string workbook_path = "xl/workbook.xml";
  if (zip->contains("_rels/.rels")) {
    if (!parse_entry(*zip, "_rels/.rels", package_rels)) return std::unexpected("unreadable _rels/.rels");
    if (auto it = package_rels.target_by_type.find("officeDocument"); it != package_rels.target_by_type.end())
      workbook_path = resolve_target("", it->second);
  }
  WorkbookPart workbook;
  if (!parse_entry(*zip, workbook_path, workbook)) return std::unexpected("unreadable workbook part");
  Relationships workbook_rels;
  const std::string folder = folder_of(workbook_path);
  // Unlike shared strings and styles, this part is required: without it no sheet id could be
  // matched to a part.
  if (!parse_entry(*zip, rels_of(workbook_path), workbook_rels)) return std::unexpected("unreadable workbook relationships");

  auto part_of_type = [&](const char* type, const char* fallback) {
    auto it = workbook_rels.target_by_type.find(type);
    return it != workbook_rels.target_by_type.end() ? resolve_target(folder, it->second) : folder + fallback;
  };
  SharedStrings shared;
  shared.kept_left = &kept_left;
  // A workbook without this part is valid and leaves the list empty; a cell that then refers to a
  // shared string fails its sheet.
  if (std::string path = part_of_type("sharedStrings", "sharedStrings.xml"); zip->contains(path))
    if (!parse_entry(*zip, path, shared)) return std::unexpected("unreadable shared strings");
  Styles styles;
  if (std::string path = part_of_type("styles", "styles.xml"); zip->contains(path))
    if (!parse_entry(*zip, path, styles)) return std::unexpected("unreadable styles");

  const double date_shift = workbook.date1904 ? 1462.0 : 0.0;
  std::vector<XlsxSheet> sheets;
  sheets.reserve(workbook.sheets.size());
  for (const auto& entry : workbook.sheets) {
    auto target = workbook_rels.target_by_id.find(entry.rel_id);
    if (target == workbook_rels.target_by_id.end()) return std::unexpected("sheet without a part: " + entry.name);
    SheetPart sheet(shared.items, styles.xf_is_date, date_shift);
    sheet.kept_left = &kept_left;
    if (!parse_entry(*zip, resolve_target(folder, target->second), sheet))
      return std::unexpected("unreadable sheet: " + entry.name);
    // Has to happen before the grid is moved out, since whoever receives it can only look cells up
    // once the rows are sorted and the bounds are set.
    sheet.grid.finish();
    sheets.push_back(XlsxSheet{entry.name, entry.hidden, std::move(sheet.grid)});
  }
  return sheets;
}

}  // namespace mirel
