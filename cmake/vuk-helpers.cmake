# Build helpers shared by every folder of the tree.

# Copies a data folder into the run directory on every build, so edited files never go stale.
function(vuk_copy_data target source_dir destination_dir)
	add_custom_target(${target}-data ALL
		COMMAND ${CMAKE_COMMAND} -E copy_directory ${source_dir} ${destination_dir}
		COMMENT "Copying ${source_dir} into the run directory")
	add_dependencies(${target} ${target}-data)
endfunction()

# Turns every "*-test.cpp" below tests/<folder> into its own GoogleTest program.
# The program is named after the file's path: tests/libvuk/util/bmem-test.cpp
# becomes "libvuk-util-bmem-test". Extra sources shared by a folder's tests
# end in "-fixture.cpp" and are linked into each of its programs.
function(vuk_add_tests folder)
	cmake_parse_arguments(ARG "" "LABEL" "LINK" ${ARGN})
	set(root ${CMAKE_SOURCE_DIR}/tests/${folder})
	file(GLOB_RECURSE test_files CONFIGURE_DEPENDS ${root}/*-test.cpp)
	file(GLOB_RECURSE fixture_files CONFIGURE_DEPENDS ${root}/*-fixture.cpp)
	if(NOT ARG_LABEL)
		set(ARG_LABEL ${folder})
	endif()
	foreach(test_file IN LISTS test_files)
		file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR}/tests ${test_file})
		string(REGEX REPLACE "\\.cpp$" "" name ${relative})
		string(REPLACE "/" "-" name ${name})
		add_executable(${name} ${test_file} ${fixture_files})
		target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR})
		target_link_libraries(${name} PRIVATE ${ARG_LINK} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
		target_compile_definitions(${name} PRIVATE
			VUK_TEST_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures"
			VUK_TEST_RUNDIR="${VUK_RUNDIR}")
		gtest_discover_tests(${name}
			DISCOVERY_MODE PRE_TEST
			PROPERTIES LABELS ${ARG_LABEL}
			WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
	endforeach()
endfunction()

# Every "*.cpp" in bench/<folder> becomes a Google Benchmark program.
function(vuk_add_benchmarks folder)
	cmake_parse_arguments(ARG "" "" "LINK" ${ARGN})
	file(GLOB bench_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/${folder}/*.cpp)
	foreach(bench_file IN LISTS bench_files)
		get_filename_component(stem ${bench_file} NAME_WE)
		set(name bench-${folder}-${stem})
		string(REPLACE "/" "-" name ${name})
		add_executable(${name} ${bench_file})
		target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
		target_link_libraries(${name} PRIVATE ${ARG_LINK} benchmark::benchmark Threads::Threads)
	endforeach()
endfunction()
