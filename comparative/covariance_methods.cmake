# Covariance matrix, lambda and selection searches, phylogenetic regression and meta-analysis.
target_sources(heartwood_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/covariance_matrix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gls_fit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/symmetric_eigen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gls_estimators.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lambda_search.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tree_gls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/phylo_regression.cpp
  ${CMAKE_CURRENT_LIST_DIR}/meta_analysis.cpp
)
