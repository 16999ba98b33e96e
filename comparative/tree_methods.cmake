# Tree-shape statistics, distance indices, polytomy resolution and tree simulation.
target_sources(heartwood_engine PRIVATE
)
