# Covariance matrix, lambda and selection searches, phylogenetic regression and meta-analysis.
target_sources(heartwood_engine PRIVATE
)
