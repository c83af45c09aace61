# The sweeps' tests (qorstudy sweep, sweep-shard, sweep-merge and the shared analysis
# under them), included from CMakeLists.txt.

qor_test(sweep_grid_analysis_test sweep_grid_analysis_test.cpp)
target_link_libraries(sweep_grid_analysis_test PRIVATE qorcore)
qor_test(sweep_grid_test sweep_grid_test.cpp)
target_link_libraries(sweep_grid_test PRIVATE qorsweep_parts)
