/*
 * Holds the table of multiplier laws and turns a law's text, NAME or NAME:BETA, into a
 * multiplier_law and back. parse_law finds the row by the text before the colon and reads any
 * parameter through decimal. law_text writes the name, then for laws with a parameter ':' and its
 * shortest_decimal form. Refusals list every row through law_names.
 */
#include "cascade/laws.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <iterator>

#include "cascade/listed.h"
#include "cascade/quoted.h"
#include "cascade/shortest_decimal.h"

namespace cascade {

namespace {

constexpr std::size_t longest_parameter = 64;

/// A parameter's text read as a decimal number written out whole
/// ([+-] digits [. digits] [e [+-] digits]), or why it cannot be one.
struct read_parameter {
  std::optional<double> value;
  std::string_view fault;  ///< when there is no value, or the value rounded away from the text
};

// Only signs, digits, dots and exponent letters pass, so texts strtod would also take, such as
// inf, nan or hex, are refused before it runs. No value with an empty fault means the rule alone
// explains the refusal.
read_parameter decimal(std::string_view text) {
  if (text.size() > longest_parameter) return {std::nullopt, "is too long (at most 64 characters)"};
  if (text.empty()) return {std::nullopt, ""};
  for (const char c : text) {
    const bool allowed = (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-' || c == 'e' || c == 'E';
    if (!allowed) return {std::nullopt, ""};
  }
  const std::string copy(text);
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(copy.c_str(), &end);
  // strtod must use the whole text: "0.5e" or "1-2" stop early and are refused.
  if (end != copy.c_str() + copy.size()) return {std::nullopt, ""};
  if (errno == ERANGE) return {std::nullopt, value == 0.0 ? "rounds to 0 in the doubles" : "is beyond the doubles"};
  // Written below 1 but read as 1: too many nines for a double to tell apart.
  if (value == 1.0 && text.find_first_not_of("+0.9") == std::string_view::npos) {
    return {value, "rounds to 1 in the doubles"};
  }
  return {value, ""};
}

}  // namespace

namespace laws {
extern const law_descriptor lognormal, binomial, microcanonical, logpoisson;
}  // namespace laws

namespace {
// The order matters: the first row is the default law and leads law_names' list.
constinit const law_descriptor* const rows[] = {
    &laws::lognormal,
    &laws::binomial,
    &laws::microcanonical,
    &laws::logpoisson,
};
}  // namespace

constinit const std::span<const law_descriptor* const> law_table{rows};

const law_descriptor& default_law() { return *law_table[0]; }

std::string law_names() {
  return listed(law_table, [](const law_descriptor& law, bool) {
    return std::string(law.name) + (law.has_parameter ? "[:BETA] (" + std::string(law.parameter_rule) + ")" : "");
  });
}

std::optional<multiplier_law> parse_law(std::string_view text, std::string_view spelled, std::string& refusal) {
  const std::size_t colon = text.find(':');
  const std::string_view name = text.substr(0, colon);
  for (const law_descriptor* const law : law_table) {
    const law_descriptor& rules = *law;
    if (rules.name != name) continue;
    // A bare name takes the descriptor's default parameter, also for a law without one.
    if (colon == std::string_view::npos) return multiplier_law{law, rules.default_parameter};
    if (rules.has_parameter) {
      const std::string_view given = text.substr(colon + 1);
      const read_parameter read = decimal(given);
      // Strictly between 0 and 1, so 0 and 1 themselves are refused.
      if (read.value && *read.value > 0.0 && *read.value < 1.0) return multiplier_law{law, *read.value};
      refusal = std::string(spelled) + " " + std::string(name) + "'s parameter must be " +
                std::string(rules.parameter_rule) + ", got " +
                (given.size() > longest_parameter ? quoted(given.substr(0, 24)) + "... (" +
                                                        std::to_string(given.size()) + " characters)"
                                                  : quoted(given));
      if (!read.fault.empty()) refusal += ", which " + std::string(read.fault);
      return std::nullopt;
    }
    // A colon after a parameterless law's name falls to the general refusal below, which quotes
    // the whole text.
    break;
  }
  refusal = std::string(spelled) + " must be " + law_names() + ", got " + quoted(text);
  return std::nullopt;
}

std::string law_text(const multiplier_law& law) {
  const law_descriptor& rules = *law.descriptor;
  std::string text(rules.name);
  if (rules.has_parameter) {
    text += ':';
    text += shortest_decimal(law.parameter);
  }
  return text;
}

}  // namespace cascade
