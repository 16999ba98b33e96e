# Tree-shape statistics, distance indices, polytomy resolution and tree simulation.
target_sources(heartwood_engine PRIVATE
  flat_tree.cpp
  tree_shape.cpp
  distance_table.cpp
  distance_indices.cpp
  tree_resolution.cpp
)
