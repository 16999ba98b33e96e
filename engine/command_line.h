// The engine's one request: heartwood TREE TAXA MODE CODE.
#pragma once

#include <string>
#include <string_view>

#include "engine/phylogeny/phylogeny.h"

namespace heartwood {

// Splits the taxa argument into names: "(" and ")" are skipped wherever they stand, "," ends a
// name (even an empty one), every other byte joins the name; the last name is always added.
name_list split_taxa_argument(std::string_view taxa);

// Runs the request of the command line and returns the exit status (fatal errors end the
// process before it returns).
int run_engine(int argc, const char* const* argv);

}  // namespace heartwood
