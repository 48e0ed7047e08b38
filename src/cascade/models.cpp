/*
 * Keeps the table of cascade models, whose first row, dyadic, is the default. It finds a model by
 * its exact name, with a refusal naming every model when none matches.
 */
#include "cascade/models.h"

#include <iterator>

#include "cascade/listed.h"
#include "cascade/quoted.h"

namespace cascade {

namespace models {
extern const model_descriptor dyadic;
extern const model_descriptor renewal;
extern const model_descriptor cone;
}  // namespace models

namespace {
constinit const model_descriptor* const rows[] = {
    &models::dyadic,
    &models::renewal,
    &models::cone,
};
}  // namespace

constinit const std::span<const model_descriptor* const> model_table{rows};

const model_descriptor& default_model() { return *model_table[0]; }

std::string model_names() {
  return listed(model_table, [](const model_descriptor& model, bool) { return std::string(model.name); });
}

// Returns null and sets refusal when no row matches; a model name takes no parameter, so nothing
// is split.
const model_descriptor* parse_model(std::string_view name, std::string_view spelled, std::string& refusal) {
  for (const model_descriptor* const model : model_table) {
    if (model->name == name) return model;
  }
  refusal = std::string(spelled) + " must be " + model_names() + ", got " + quoted(name);
  return nullptr;
}

}  // namespace cascade
