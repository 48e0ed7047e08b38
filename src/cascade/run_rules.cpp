/*
 * Checks the numbers of a run against the rules of its stream (rules_of, stream_table) and words
 * each refusal. The check functions return the first refused_argument found, or nothing when all
 * pass. refusal_message and law_spread_message turn that refusal into text, spelled with "--"
 * options for the command line or as named arguments otherwise, mostly ending in ", got" and what
 * was given. model_unmade_message words a model that cannot take a stream or law, and
 * CASCADE_THREADS is read here too, with its refusal handed back through an out argument.
 */
#include "cascade/run_rules.h"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <iterator>

#include "cascade/quoted.h"
#include "cascade/shape.h"
#include "cascade/shortest_decimal.h"
#include "exact_math/vector_math.h"

namespace cascade {

namespace {

/// " with the philox stream" for any but the default stream, whose rules
/// are the ones a reader expects.
std::string stream_suffix(stream from) {
  if (from == default_stream) return "";
  return " with the " + std::string(stream_name(from)) + " stream";
}

/// "2147483647", or "2^48 = 281474976710656" for a power of two.
std::string count_text(std::int64_t count) {
  const auto bits = static_cast<std::uint64_t>(count);
  // Clearing the lowest set bit leaves zero for a power of two; for 2^48 the trailing-zero count
  // is 48, so the text is "2^48 = 281474976710656".
  if ((bits & (bits - 1)) != 0) return std::to_string(count);
  return "2^" + std::to_string(std::countr_zero(bits)) + " = " + std::to_string(count);
}

/// "1 or 2", or "a whole number from 1 to 1024".
std::string whole_range(std::uint64_t low, std::uint64_t high) {
  if (high == low + 1) return std::to_string(low) + " or " + std::to_string(high);
  return "a whole number from " + std::to_string(low) + " to " + std::to_string(high);
}

/// The name of the first stream that has `ability` (for "needs the philox stream").
std::string first_stream_with(bool stream_rules::*ability) {
  // The member pointer picks which flag to test, and the first stream in table order that has it
  // is named; "another" stands when none does.
  for (const stream_rules& rules : stream_table) {
    if (rules.*ability) return std::string(rules.name);
  }
  return "another";
}

}  // namespace

std::string stream_names(std::string_view quote) {
  std::string names;
  for (std::size_t i = 0; i < std::size(stream_table); ++i) {
    // Commas go between names and " or " before the last, so three names a, b, c give "a, b or c"
    // and a single name gets no separator.
    if (i > 0) names += i + 1 == std::size(stream_table) ? " or " : ", ";
    names += std::string(quote) + std::string(stream_table[i].name) + std::string(quote);
  }
  return names;
}

bool within_value_limit(std::int64_t n0, std::int64_t step_number, stream from) {
  // The step_number test comes first, so the shift only runs once step_number is within the
  // stream's largest; a limit of 2^48 with step_number 10 lets n0 reach 2^38, still capped by
  // max_n0.
  const stream_rules& rules = rules_of(from);
  // n0 * 2^step_number <= limit, as a division: a shift of n0 would overflow
  // (n0 up to 2^31 - 1, step_number up to 48).
  return step_number <= rules.max_step_number() && n0 <= max_n0 && n0 <= (rules.max_value_count >> step_number);
}

std::optional<refused_argument> check_lambda(double lambda) {
  if (!std::isfinite(lambda)) return refused_argument::lambda;
  // Squaring overflows to infinity once |lambda| passes the bound given in the lambda_too_large
  // message.
  if (!std::isfinite(lambda * lambda)) return refused_argument::lambda_too_large;
  return std::nullopt;
}

std::optional<refused_argument> check_run_numbers(double lambda, std::int64_t step_number, std::int64_t n0,
                                                  stream from) {
  // The first failing check wins, in the order lambda, step_number, n0, value count; a too large
  // step_number or n0 comes back as value_count, since within_value_limit tests all three
  // together.
  if (const auto refused = check_lambda(lambda)) return refused;
  if (step_number < 1) return refused_argument::step_number;
  if (n0 < 1) return refused_argument::n0;
  if (!within_value_limit(n0, step_number, from)) return refused_argument::value_count;
  return std::nullopt;
}

bool threads_allowed(std::int64_t threads, stream from) {
  return threads >= 1 && threads <= rules_of(from).max_threads;
}

bool seed_allowed(std::uint64_t seed, stream from) { return seed <= rules_of(from).max_seed; }

std::optional<refused_argument> check_range(std::int64_t start, std::int64_t stop, std::int64_t count, stream from) {
  if (!rules_of(from).makes_pieces) return refused_argument::range_unmade;
  // Needs 0 <= start < stop <= count: with count 8, the ranges 0:8 and 3:4 pass, while 3:3 and 2:9
  // are refused.
  if (start < 0 || start >= stop || stop > count) return refused_argument::range;
  return std::nullopt;
}

std::optional<refused_argument> check_law(const multiplier_law& law, double sigma, stream from) {
  // A law other than the default one, compared by descriptor address, needs a stream with
  // takes_every_law; a law that passes is then checked for the spread sigma.
  if (law.descriptor != &default_law() && !rules_of(from).takes_every_law) return refused_argument::law_unmade;
  if (!law.descriptor->draws_spread(law.parameter, sigma)) return refused_argument::law_spread;
  return std::nullopt;
}

bool model_takes(const model_descriptor& model, const multiplier_law& law, stream from) {
  return model.takes_stream(from) && model.takes_law(*law.descriptor);
}

std::string model_unmade_message(const model_descriptor& model, const multiplier_law& law, stream from,
                                 spelling spelled) {
  const bool command_line = spelled == spelling::command_line;
  std::string message = (command_line ? "--model " : "model ") + std::string(model.name) + " does not take ";
  // A stream refusal is reported before any law refusal; the suggestion is the first stream in
  // table order the model takes, and none is given when it takes no stream.
  if (!model.takes_stream(from)) {
    message += command_line ? "--generator " + std::string(rules_of(from).name)
                            : "the " + std::string(rules_of(from).name) + " stream";
    message += ": " + std::string(model.stream_reason);
    for (const stream_rules& rules : stream_table) {
      if (!model.takes_stream(rules.id)) continue;
      message += command_line ? "; use --generator " + std::string(rules.name)
                              : "; use generator=\"" + std::string(rules.name) + "\"";
      break;
    }
    return message;
  }
  return message + (command_line ? "--law " : "the law ") + law_text(law) + ": " +
         std::string(model.law_reason(*law.descriptor));
}

std::string seed_rule(stream from) { return whole_range(0, rules_of(from).max_seed); }

std::string threads_rule(stream from) {
  return whole_range(1, static_cast<std::uint64_t>(rules_of(from).max_threads));
}

std::string refusal_message(refused_argument argument, stream from, std::string_view shown, spelling spelled,
                            std::int64_t count) {
  const stream_rules& rules = rules_of(from);
  const bool command_line = spelled == spelling::command_line;
  std::string rule;
  // Most cases build a rule and fall through to the shared ", got <shown>" ending; law_unmade and
  // range_unmade return a complete message of their own.
  switch (argument) {
    case refused_argument::generator:
      rule = std::string(command_line ? "--" : "") + "generator must be " + stream_names();
      break;
    case refused_argument::lambda:
      rule = "lambda must be a finite decimal number";
      break;
    case refused_argument::lambda_too_large:
      rule = "lambda must be at most 1.3407807929942596e+154 in size, so that its square is finite";
      break;
    case refused_argument::step_number:
      rule = "step_number must be a whole number of at least 1";
      break;
    case refused_argument::step_number_too_large:
      rule = "step_number must be at most " + std::to_string(rules.max_step_number()) +
             " (n0 * 2^step_number at most " + count_text(rules.max_value_count) + ")" + stream_suffix(from);
      break;
    case refused_argument::n0:
      rule = "n0 must be a whole number of at least 1";
      break;
    case refused_argument::n0_too_large:
      rule = "n0 must be at most " + std::to_string(max_n0);
      break;
    case refused_argument::value_count:
      rule = "n0 * 2^step_number must be at most " + count_text(rules.max_value_count) + stream_suffix(from);
      break;
    case refused_argument::seed:
      rule = std::string(command_line ? "--" : "") + "seed must be " + seed_rule(from) + stream_suffix(from);
      break;
    case refused_argument::threads:
      rule = std::string(command_line ? "--" : "") + "threads must be " + threads_rule(from);
      if (!rules.threads_reason.empty()) {
        rule += " with the " + std::string(rules.name) + " stream (" + std::string(rules.threads_reason) + ")";
      }
      break;
    case refused_argument::range:
      rule = command_line ? "--range must be START:STOP with 0 <= START < STOP <= N = "
                          : "start and stop must satisfy 0 <= start < stop <= N = ";
      rule += std::to_string(count);
      break;
    case refused_argument::law_unmade: {
      // The stream suggested is the first that takes every law, while the reason comes from the
      // rules of the stream that refused.
      const std::string other = first_stream_with(&stream_rules::takes_every_law);
      return (command_line ? "--law " + std::string(shown) + " needs --generator " + other
                           : "law " + std::string(shown) + " needs the " + other + " stream") +
             ": " + std::string(rules.laws_reason);
    }
    case refused_argument::law_spread:
      // Told by law_spread_message, which knows the law.
      rule = "the law cannot draw steps of this spread";
      break;
    case refused_argument::range_unmade: {
      const std::string other = first_stream_with(&stream_rules::makes_pieces);
      // The whole message: nothing was given that needs showing.
      return (command_line ? "--range needs --generator " + other : "start and stop need the " + other + " stream") +
             ": " + std::string(rules.pieces_reason);
    }
  }
  // shown is appended as given, so step_number 0 reads "step_number must be a whole number of at
  // least 1, got 0".
  rule += ", got ";
  rule += shown;
  return rule;
}

std::string law_spread_message(const multiplier_law& law, double lambda, std::int64_t step_number) {
  const law_descriptor& rules = *law.descriptor;
  // lambda squared over step_number: lambda 2 with step_number 4 gives 1, the value the
  // Poisson-mean wording reports.
  const double sigma2 = lambda * lambda / static_cast<double>(step_number);
  std::string rule;
  switch (rules.spread_told) {
    case spread_wording::none:
    case spread_wording::sigma:
      rule = "sigma = |lambda| / sqrt(step_number) must be at most " +
             shortest_decimal(rules.spread_bound) + " with the " + std::string(rules.name) +
             " law (" + std::string(rules.spread_reason) + "), got " +
             shortest_decimal(step_sigma(lambda, static_cast<std::int32_t>(step_number)));
      break;
    // Here the text scales the bound by log(beta)^2, and the value shown is sigma2 rather than
    // sigma.
    case spread_wording::poisson_mean:
      rule = "lambda^2 / step_number must be at most " + shortest_decimal(rules.spread_bound) +
             " log(beta)^2 with the " + std::string(rules.name) + " law (" + std::string(rules.spread_reason) +
             "), got " + shortest_decimal(sigma2);
      break;
  }
  return rule;
}

std::optional<std::string> environment_refusal() {
  const auto problem = exact_math::math_environment_problem();
  if (!problem) return std::nullopt;
  return std::string(problem->variable) + " must be " + problem->allowed + ", got " + quoted(problem->value);
}

std::optional<std::int64_t> threads_from_environment(std::optional<std::string>& refusal) {
  const char* const set = std::getenv("CASCADE_THREADS");
  // An unset or empty variable leaves refusal untouched and asks for no thread count.
  if (set == nullptr || *set == '\0') return std::nullopt;
  const std::string_view text(set);
  std::size_t at = text[0] == '+' ? 1 : 0;
  // Starting at -1 when nothing follows the '+' makes "+" alone a refusal without entering the
  // loop.
  std::int64_t threads = at < text.size() ? 0 : -1;
  // Each digit is checked against the largest thread count of any stream as it is added, so the
  // value stays small; the loop stops at the first bad character. For example "+12" gives 1 then
  // 12, while "1a" gives -1.
  for (; at < text.size() && threads >= 0; ++at) {
    if (text[at] < '0' || text[at] > '9') threads = -1;
    else if ((threads = threads * 10 + (text[at] - '0')) > max_threads_of_any_stream()) threads = -1;
  }
  // Zero, a bad character or a count over the limit all land here; the caller tells a refusal from
  // an unset variable by whether refusal was filled.
  if (threads < 1) {
    refusal = "CASCADE_THREADS must be " + whole_range(1, static_cast<std::uint64_t>(max_threads_of_any_stream())) +
              ", got " + quoted(text);
    return std::nullopt;
  }
  return threads;
}

std::string value_count_shown(std::string_view n0, std::string_view step_number) {
  std::string shown(n0);
  shown += " * 2^";
  shown += step_number;
  return shown;
}

}  // namespace cascade
