// heartwood: prunes a Newick tree to the listed taxa (or removes them) and prints it.
#include "engine/command_line.h"

int main(int argc, char** argv) { return heartwood::run_engine(argc, argv); }
