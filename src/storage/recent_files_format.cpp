// The on-disk form of the recent list and its reader.

#include <iterator>
#include <string_view>

#include "common/json_reader_messages.h"
#include "storage/document_history.h"

namespace jottique {
namespace {

// Walks the text for the JSON parser and remembers how far it has read, so
// a type error can say where it happened.
class TrackingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  TrackingIterator() = default;
  TrackingIterator(const char* at, const char* begin, std::size_t* furthest)
      : at_(at), begin_(begin), furthest_(furthest) {}

  // Each read records the largest offset the parser has looked at. The counter sits outside the
  // iterator, so every copy of it updates the same value.
  reference operator*() const {
    const auto offset = static_cast<std::size_t>(at_ - begin_);
    if (offset > *furthest_) *furthest_ = offset;
    return *at_;
  }
  TrackingIterator& operator++() {
    ++at_;
    return *this;
  }
  TrackingIterator operator++(int) {
    TrackingIterator before = *this;
    ++at_;
    return before;
  }
  bool operator==(const TrackingIterator& other) const { return at_ == other.at_; }
  bool operator!=(const TrackingIterator& other) const { return at_ != other.at_; }

 private:
  const char* at_ = nullptr;
  const char* begin_ = nullptr;
  std::size_t* furthest_ = nullptr;
};

// Accepts exactly one array whose elements are all strings.
class ArrayOfStringsReader : public nlohmann::json_sax<nlohmann::json> {
 public:
  // furthest refers to the counter that the tracking iterators update, so a type error raised
  // mid-parse sees how far the parser has read.
  ArrayOfStringsReader(std::string_view text, const std::size_t& furthest) : text_(text), furthest_(furthest) {}

  bool null() override { return wrong(nlohmann::json(nullptr)); }
  bool boolean(bool value) override { return wrong(nlohmann::json(value)); }
  bool number_integer(number_integer_t value) override { return wrong(nlohmann::json(value)); }
  bool number_unsigned(number_unsigned_t value) override { return wrong(nlohmann::json(value)); }
  bool number_float(number_float_t value, const string_t&) override { return wrong(nlohmann::json(value)); }
  bool binary(binary_t&) override { return wrong_kind("byte array"); }
  bool string(string_t& value) override {
    // A string is accepted only directly inside the top-level array; a bare top-level string is a
    // type error.
    if (depth_ != 1) return wrong(nlohmann::json(value));
    entries_.push_back(std::move(value));
    return true;
  }
  bool start_object(std::size_t) override { return wrong_kind("map"); }
  // start_object already stops the parse, so these only return false.
  bool key(string_t&) override { return false; }
  bool end_object() override { return false; }
  // A nested array is refused; at depth 1 the wanted kind is a string.
  bool start_array(std::size_t) override {
    if (depth_ != 0) return wrong_kind("sequence");
    depth_ = 1;
    return true;
  }
  // Only the outer array can end here, since nested ones are refused, so depth returns to 0.
  bool end_array() override {
    depth_ = 0;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override {
    // Drop the library's "[json.exception.parse_error.101] " tag.
    std::string_view message = error.what();
    // Only a message that starts with '[' and has "] " loses its tag; any other message is kept
    // whole.
    if (auto tag_end = message.find("] "); !message.empty() && message.front() == '[' && tag_end != message.npos) {
      message.remove_prefix(tag_end + 2);
    }
    error_ = message;
    return false;
  }

  // Mutable so that parse_recent_files can move the list out.
  RecentFileList& entries() { return entries_; }
  const std::string& error() const { return error_; }

 private:
  bool wrong(const nlohmann::json& found) { return wrong_kind(json_reader::describe(found)); }

  bool wrong_kind(const std::string& found) {
    // The wanted kind follows depth: a sequence at the top level, a string inside the array. The
    // position of the furthest character read is appended.
    error_ = json_reader::invalid_type_described(found, depth_ == 0 ? json_reader::kSequence : json_reader::kString) +
             " at " + position();
    return false;
  }

  std::string position() const {
    const std::size_t offset = furthest_ < text_.size() ? furthest_ : text_.size();
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < offset; ++i) {
      if (text_[i] == '\n') ++line, line_start = i + 1;
    }
    return "line " + std::to_string(line) + " column " + std::to_string(offset - line_start + 1);
  }

  std::string_view text_;
  const std::size_t& furthest_;
  // 0 outside any array, 1 inside the top-level one.
  int depth_ = 0;
  RecentFileList entries_;
  std::string error_;
};

}  // namespace

Outcome<std::string> format_recent_files(const RecentFileList& list) {
  try {
    // Strict handling throws on a string that is not valid UTF-8; that exception becomes the
    // failure text instead of escaping.
    return nlohmann::json(list).dump(2, ' ', false, nlohmann::json::error_handler_t::strict);
  } catch (const nlohmann::json::exception& error) {
    return fail(error.what());
  }
}

Outcome<RecentFileList> parse_recent_files(const std::string& text) {
  std::size_t furthest = 0;
  ArrayOfStringsReader reader(text, furthest);
  const char* begin = text.data();
  const bool complete = nlohmann::json::sax_parse(TrackingIterator(begin, begin, &furthest),
                                                  TrackingIterator(begin + text.size(), begin, &furthest), &reader);
  // Falls back to "invalid JSON" when the reader stopped the parse without leaving a message.
  if (!complete) return fail(reader.error().empty() ? std::string("invalid JSON") : reader.error());
  return std::move(reader.entries());
}

}  // namespace jottique
