# The engine's library beyond the command line's road: tree queries, tip lookups, the text
# drawing, file routines and small utilities.
target_sources(heartwood_engine PRIVATE
  phylogeny/tree_queries.cpp
  phylogeny/tree_drawing.cpp
  file_routines.cpp
  utilities.cpp
)
