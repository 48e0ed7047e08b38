// listed.h: a table's rows as a sentence names them, "a, b or c", for
// messages and --help: each row as `text(row, whether it is the first)`.
#pragma once

#include <cstddef>
#include <string>

namespace cascade {

template <typename Rows, typename Text>
std::string listed(const Rows& rows, Text text) {
  std::string list;
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    if (i > 0) list += i + 1 == std::size(rows) ? " or " : ", ";
    list += text(*rows[i], i == 0);
  }
  return list;
}

}  // namespace cascade
