/*
 * Supplies the release string shown for the program.
 */
#include "quibapp/version.h"

namespace quib {

std::string_view quib_version() { return "0.1.0"; }

}  // namespace quib
