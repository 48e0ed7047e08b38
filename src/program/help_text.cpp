/*
 * Builds the program's whole help text as one string. Fixed blocks of text are joined with parts
 * generated from the tables of output formats, laws and models, so the usage line and option
 * entries follow whatever those tables hold. The helpers lay out the generated parts in the same
 * columns as the fixed text: option text starts at column 16, and the prose is wrapped at 78
 * columns. help_text calls the helpers and concatenates the results in a fixed order.
 */
#include "program/help_text.h"

#include "cascade/formats.h"
#include "cascade/laws.h"
#include "cascade/listed.h"
#include "cascade/models.h"

namespace cascade {
namespace {

// Continues the usage lines that help_text begins. Each is indented by 15 spaces, the width of
// "Usage: cascade ", so the alternatives line up under the first option. The blank line closes the
// usage block before the paragraph from what_it_writes.
constexpr std::string_view description_before_laws =
    "               [--generator NAME] [--law NAME[:PARAM]] [--model NAME]\n"
    "               [--range START:STOP] [--threads K]\n"
    "               [--output FILE [--with-weights] [--force]] lambda step_number n0\n"
    "       cascade [--threads K] --verify FILE\n"
    "\n";

// Ends in the middle of the options list, right after --seed, so that help_text can insert the
// format options taken from the table next.
constexpr std::string_view arguments_and_seed =
    "Arguments:\n"
    "  lambda        log-scale spread of the cascade, a finite decimal number\n"
    "  step_number   number of doubling steps, a whole number of at least 1\n"
    "  n0            number of initial cells, a whole number of at least 1\n"
    "                (N may be at most 2147483647; 2^48 with --generator philox)\n"
    "\n"
    "Options:\n"
    "  --seed T      seed with Unix second T (0 to 2147483647) instead of the\n"
    "                clock; the run equals a clock-seeded start at second T.\n"
    "                Only T modulo 10^9 counts: T, T + 10^9 and T + 2*10^9 give\n"
    "                the same run, so take distinct seeds from 0 to 999999999.\n"
    "                With --generator philox, T is the stream's key, 0 to\n"
    "                18446744073709551615, and every T gives another stream\n";

// Goes after the generated format options and before the --law and --model entries. Every
// continuation line starts at column 16, the same column that option_lines and wrapped use.
constexpr std::string_view after_formats =
    "  --weights FILE  also write the cascade's final weights w (x = w * g, g the\n"
    "                last Gaussian deviate) to FILE, in the format and order of\n"
    "                the values\n"
    "  --output FILE write the run into FILE instead of standard output: one\n"
    "                HDF5 file laid out as netCDF-4 (xarray.open_dataset opens\n"
    "                it), the values x (float64, or float32 with --float32) along\n"
    "                t, the run's parameters, the command that makes it again\n"
    "                and a SHA-256 of each dataset as attributes; written under a\n"
    "                temporary name in FILE's folder and renamed when complete\n"
    "  --with-weights  with --output, the weights w in FILE too\n"
    "  --force       with --output, replace FILE when it exists (else refused)\n"
    "  --verify FILE make the run FILE describes again and compare every value\n"
    "                bit for bit: status 0 equal, 1 one differs (the first is\n"
    "                named), 2 FILE is no results file of cascade or unreadable\n"
    "  --verbose     after the summary, one more line on standard error: the run\n"
    "                as a command that repeats it, with its seed and N\n"
    "  --no-progress never show the progress line\n"
    "  --generator NAME  the random stream: subtractive (the default, the same\n"
    "                bytes as every earlier run) or philox (counter-based: no\n"
    "                correlation between lags, any piece alone, every CPU, N up\n"
    "                to 2^48 in bounded memory; its summary line comes after\n"
    "                the values)\n";

// Closes the help after --model: the remaining options, then the Output, Environment and Exit
// status paragraphs, each separated from the next by a blank line.
constexpr std::string_view after_laws =
    "  --range START:STOP  with philox, write only values START to STOP - 1\n"
    "  --threads K   threads to use: philox 1 to 1024 (default: every CPU the\n"
    "                process may use, or CASCADE_THREADS); subtractive 1 or 2\n"
    "  --help, -h    show this help and exit\n"
    "  --version     show the version and exit (with --verbose, also which exp\n"
    "                and log the run uses: the C library's, or the vector ones)\n"
    "  --            end of options (every later word is an argument)\n"
    "\n"
    "Output: the N values on standard output, one a line with 15 decimals, in\n"
    "cascade order (the descendants of one cell stay together); the line\n"
    "'N = <N>, mean = <mean>, SD = <population SD>' on standard error. When\n"
    "standard error is a terminal, standard output is not, and N >= 2^22, a\n"
    "progress line is shown on standard error and erased again.\n"
    "\n"
    "Environment: CASCADE_SCALAR_MATH=1 (or 0) and CASCADE_VECTOR_LANES=4 (or 8)\n"
    "choose the exp and log path; the values are the same on every path.\n"
    "CASCADE_THREADS=K: the threads when --threads is not given (the\n"
    "subtractive stream uses at most 2).\n"
    "\n"
    "Exit status: 0 success; 1 the run failed (no memory, output could not be\n"
    "written); 2 the command line was refused (or --weights FILE could not be\n"
    "opened or is standard output or error, binary output would go to a\n"
    "terminal, --output FILE exists or is no regular file, or a CASCADE_\n"
    "variable has a value it does not take). --verify: 0 equal, 1 differs,\n"
    "2 not a results file.\n";

/// "[--binary | --float32]": the options of the table of formats.
std::string format_choice() {
  std::string choice;
  for (const format_row& row : output_formats()) {
    // Rows with an empty option are skipped here, just as help_text skips them, so the bracket
    // lists exactly the options that get an entry below.
    if (row.option.empty()) continue;
    // The first kept option opens the bracket and each later one is joined with " | ". For options
    // "--a" and "--b" this builds "[--a | --b" before the closing bracket is added.
    choice += choice.empty() ? "[" : " | ";
    choice += row.option;
  }
  return choice + "]";
}

/// The option in a column of 14, then its lines, the later ones indented to the text.
std::string option_lines(const format_row& row) {
  std::string lines = "  " + std::string(row.option);
  // Pads the label so the help starts at column 16. "  --binary" is 10 columns and gets 6 spaces.
  // A 14-column label reaches 16 with the 2-space minimum, and any longer label pushes its first
  // line further right.
  lines.append(lines.size() < 14 ? 16 - lines.size() : 2, ' ');
  for (const char c : row.help) {
    lines += c;
    // Indenting after every newline puts each later line of the row's help under its first line.
    // The newlines come from the help text itself; nothing here rewraps it.
    if (c == '\n') lines.append(16, ' ');
  }
  return lines + '\n';
}

/// `text` after `start`, its words in lines of at most 78 columns, the later
/// lines indented by `indent` (the options' text by default).
std::string wrapped(std::string start, std::string_view text, std::size_t indent = 16) {
  constexpr std::size_t width = 78;
  std::string lines = std::move(start);
  // Counting from 0, not from the end of `start`, makes the first line's width include `start`, so
  // a label such as the --law one leaves less room on the first line.
  std::size_t line_start = 0;
  while (!text.empty()) {
    const std::size_t end = text.find(' ');
    const std::string_view word = text.substr(0, end);
    // With no space left, the last word takes the rest of the text and the loop ends. Otherwise
    // the text moves past exactly one space.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    // A word needs no separating space at the very start of a line, right after an indent, or when
    // `start` ends in a space.
    const bool first = lines.size() == line_start || lines.back() == ' ';
    // Breaks when the line, one space and the word would pass 78 columns. A 74-column line takes a
    // 3-letter word to exactly 78, while a 75-column line sends it to a new line. A word longer
    // than the width is never split.
    if (!first && lines.size() - line_start + 1 + word.size() > width) {
      lines += '\n';
      line_start = lines.size();
      lines.append(indent, ' ');
    } else if (!first) {
      lines += ' ';
    }
    lines += word;
  }
  return lines + '\n';
}

/// What a run writes, naming the models and laws of their tables.
std::string what_it_writes() {
  const std::string models = listed(model_table, [](const model_descriptor& model, bool) {
    return std::string(model.name);
  });
  const std::string laws = listed(law_table, [](const law_descriptor& law, bool) { return std::string(law.name); });
  // Indent 0 keeps the paragraph flush left, and the extra newline leaves a blank line before
  // Arguments.
  return wrapped("", "Writes a random series of N = n0 * 2^step_number values whose magnitudes follow a "
                     "multiplicative cascade (--model: " + models + "). Starting from n0 cells of weight 1, every "
                     "step splits each cell in two and multiplies each child by a factor W of spread "
                     "sigma = |lambda| / sqrt(step_number) that follows a law (--law: " + laws + "; by default "
                     "log-normal, W = exp(sigma * z - sigma^2), z standard normal); each final weight is then "
                     "multiplied by one more standard normal deviate. That is the dyadic model; the others keep "
                     "the one-point law of a weight without its grid of cells.", 0) + "\n";
}

std::string law_option() {
  // The bool passed by listed decides which entry is labelled the default. Laws that take a
  // parameter show [:BETA] after their name.
  const std::string laws = listed(law_table, [](const law_descriptor& law, bool first) {
    std::string item(law.name);
    if (law.has_parameter) item += "[:BETA]";
    return item + " (" + (first ? "the default: " : "") + std::string(law.summary) + ")";
  });
  // The label is 22 columns wide, so the first line of the law text starts at column 22, and
  // wrapped's default indent puts the later lines at 16.
  return wrapped("  --law NAME[:PARAM]  ", "with philox, the law of each step's factor W, the same lambda "
                                          "(Var log W = sigma^2, E[W^2] = 1): " + laws);
}

std::string model_option() {
  const std::string models = listed(model_table, [](const model_descriptor& model, bool first) {
    return std::string(model.name) + " (" + (first ? "the default: " : "") + std::string(model.summary) + ")";
  });
  return wrapped("  --model NAME  ", "the cascade's model: " + models);
}

}  // namespace

// Builds the text anew on each call, in printed order: the usage lines, the paragraph from
// what_it_writes, the arguments, then the options. The generated format, law and model entries sit
// between the fixed blocks.
std::string help_text() {
  // format_choice supplies the bracketed format options, and description_before_laws continues the
  // usage under this first line.
  std::string text = "Usage: cascade [--seed T] " + format_choice() + " [--weights FILE] [--verbose] [--no-progress]\n";
  text += description_before_laws;
  text += what_it_writes();
  text += arguments_and_seed;
  for (const format_row& row : output_formats()) {
    // This uses the same filter as format_choice, so every option named in the usage line gets its
    // own entry here, in table order.
    if (!row.option.empty()) text += option_lines(row);
  }
  text += after_formats;
  text += law_option();
  text += model_option();
  text += after_laws;
  return text;
}

}  // namespace cascade
