// The lines of a mail body, kept as one text: every line followed by CR LF,
// the form in which the store keeps a body. One buffer holds all lines, so a
// body of millions of short lines costs its bytes and no allocation per
// line, and the store takes the text as it is.
//
// A line never holds an LF (a line given with one is cut there, the rest
// being dropped); it may hold other control bytes, a lone CR among them. Reading
// line i walks the text from the start: fine for the few first lines, use
// iteration for all of them.
#pragma once

#include "text/TextUtils.h"

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>

namespace velmor {

class TBodyLines {
public:
  struct TMark {
    size_t bytes = 0;
    size_t lines = 0;
  };

  TBodyLines() = default;
  // From separate lines (not explicit: a body is often assigned from them).
  TBodyLines(const TStringList& lines);  // NOLINT(google-explicit-constructor)

  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  // Every line with CR LF after it; what JoinLines gives for the same lines.
  const std::string& Text() const { return text_; }
  // Hands the text over and leaves the body empty.
  std::string TakeText();
  TStringList Lines() const;

  // Appends the lines of a text: it is split at LF (a CR before the LF is
  // dropped; a final LF makes no empty line) and lines longer than
  // maxLineBytes are cut into pieces of at most that size, on a UTF-8
  // character boundary. Into an empty body the text's own buffer is taken
  // and rewritten in place, so the lines cost no second copy of the text.
  void AppendText(std::string&& text, size_t maxLineBytes);
  // Calls f with the first byte and the size of every line after mark, for
  // changes in place that keep each line's size.
  template <class F>
  void ForEachLine(TMark from, F f) {
    for (size_t at = from.bytes; at < text_.size();) {
      const size_t lf = text_.find('\n', at);
      f(text_.data() + at, lf - 1 - at);
      at = lf + 1;
    }
  }
  // Appends a line and gives a pointer to its first byte, valid until the
  // next change.
  char* Append(std::string_view line);
  void push_back(std::string_view line) { Append(line); }
  void clear();
  // Room for this many more bytes of line text and lines.
  void Reserve(size_t bytes, size_t lines);

  // A position between lines, and the removal of the lines between two.
  TMark End() const { return {text_.size(), count_}; }
  void Erase(TMark from, TMark to);

  std::string_view operator[](size_t i) const;

  class const_iterator {
  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using pointer = const std::string_view*;
    using reference = std::string_view;
    const_iterator() = default;
    const_iterator(std::string_view text, size_t at) : text_(text), at_(at) { Find(); }
    std::string_view operator*() const { return text_.substr(at_, end_ - at_); }
    const_iterator& operator++() {
      at_ = end_ + 2;
      Find();
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator old = *this;
      ++*this;
      return old;
    }
    bool operator==(const const_iterator& o) const { return at_ == o.at_; }

  private:
    void Find();
    std::string_view text_;
    size_t at_ = 0;
    size_t end_ = 0;  // where the line's CR LF begins
  };
  using iterator = const_iterator;
  using value_type = std::string_view;
  const_iterator begin() const { return {text_, 0}; }
  const_iterator end() const { return {text_, text_.size()}; }

  bool operator==(const TBodyLines& o) const { return count_ == o.count_ && text_ == o.text_; }
  bool operator==(const TStringList& lines) const;

private:
  std::string text_;
  size_t count_ = 0;
};

}  // namespace velmor
