# The sweeps' tests (qorstudy sweep, sweep-shard, sweep-merge and the shared analysis
# under them), included from CMakeLists.txt.

# The sweep tests' model directories, compiled once for the three programs that use them.
add_library(sweep_model STATIC support/sweep_model.h support/sweep_model.cpp)
target_include_directories(sweep_model PUBLIC ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(sweep_model PUBLIC test_support)
target_compile_definitions(sweep_model PRIVATE QOR_EXAMPLES_DIR="${CMAKE_SOURCE_DIR}/examples")

qor_test(sweep_grid_analysis_test sweep/sweep_grid_analysis_test.cpp)
target_link_libraries(sweep_grid_analysis_test PRIVATE qorcore)
qor_pow_forms_test(sweep_grid_analysis_test)
qor_test(sweep_grid_test sweep/sweep_grid_test.cpp)
target_link_libraries(sweep_grid_test PRIVATE qorsweep_parts)

# Programs whose rows share one sweep, made once per program: each runs as one ctest
# test (its rows still named in its output), not one process per row.
function(sweep_program_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE qorsweep_parts sweep_model test_support GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE QOR_EXAMPLES_DIR="${CMAKE_SOURCE_DIR}/examples")
  add_dependencies(${name} qorstudy qorhost model)
  add_test(NAME ${name} COMMAND ${name})
  set(labels unit)
  if(DEFINED QOR_LABEL_${name})
    set(labels ${QOR_LABEL_${name}})
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT 300 LABELS "${labels}")
endfunction()

sweep_program_test(sweep_identity_test sweep/sweep_identity_test.cpp)
qor_pow_forms_test(sweep_identity_test)

qor_test(sweep_resume_test sweep/sweep_resume_test.cpp)
target_link_libraries(sweep_resume_test PRIVATE sweep_model)
target_compile_definitions(sweep_resume_test PRIVATE QOR_EXAMPLES_DIR="${CMAKE_SOURCE_DIR}/examples")
add_dependencies(sweep_resume_test qorstudy)

# On a single-node Slurm cluster that the test starts and stops (support/slurm_cluster.h).
qor_test(sweep_slurm_test sweep/sweep_slurm_test.cpp support/slurm_cluster.h support/slurm_cluster.cpp)
target_link_libraries(sweep_slurm_test PRIVATE sweep_model)
target_compile_definitions(sweep_slurm_test PRIVATE QOR_EXAMPLES_DIR="${CMAKE_SOURCE_DIR}/examples")
add_dependencies(sweep_slurm_test qorstudy)

qor_test(sweep_objective_test sweep/sweep_objective_test.cpp)
target_link_libraries(sweep_objective_test PRIVATE qorsweep_parts)

qor_test(sweep_heatmap_test sweep/sweep_heatmap_test.cpp)
target_link_libraries(sweep_heatmap_test PRIVATE qorsweep_plots Qt5::Gui svg_texts test_colours)

sweep_program_test(sweep_shard_file_test sweep/sweep_shard_file_test.cpp)

qor_test(sweep_counts_test cli/sweep_counts_test.cpp)
target_link_libraries(sweep_counts_test PRIVATE sweep_model)
add_dependencies(sweep_counts_test qorstudy)

qor_test(sweep_slurm_scripts_test sweep/sweep_slurm_scripts_test.cpp)
target_link_libraries(sweep_slurm_scripts_test PRIVATE sweep_model qorsweep_parts)
add_dependencies(sweep_slurm_scripts_test qorstudy)

qor_test(sweep_report_test sweep/sweep_report_test.cpp)
target_link_libraries(sweep_report_test PRIVATE sweep_model)
add_dependencies(sweep_report_test qorstudy)
