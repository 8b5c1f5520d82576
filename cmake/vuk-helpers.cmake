# Build helpers shared by every folder of the tree.

# Copies a data folder into the run directory on every build, so edited files never go stale.
function(vuk_copy_data target source_dir destination_dir)
	add_custom_target(${target}-data ALL
		COMMAND ${CMAKE_COMMAND} -E copy_directory ${source_dir} ${destination_dir}
		COMMENT "Copying ${source_dir} into the run directory")
	add_dependencies(${target} ${target}-data)
endfunction()

# A missing dependency stops the configure, naming the Debian packages that bring it, rather than
# leaving out the libraries and tests that need it.
function(vuk_missing_dependency what debian_packages)
	message(FATAL_ERROR "${what} was not found: install the Debian package(s) ${debian_packages} "
		"(scripts/install-deps.sh installs every package the build needs)")
endfunction()

# find_package(<name> [arguments...]) that stops the configure when <name> is missing.
#   vuk_find_package(<name> [find_package arguments...] PACKAGES <Debian packages...>)
macro(vuk_find_package name)
	cmake_parse_arguments(vuk_find "" "" "PACKAGES" ${ARGN})
	find_package(${name} ${vuk_find_UNPARSED_ARGUMENTS} QUIET)
	if(NOT ${name}_FOUND)
		list(JOIN vuk_find_PACKAGES " " vuk_find_packages)
		vuk_missing_dependency(${name} "${vuk_find_packages}")
	endif()
endmacro()

# pkg_check_modules(<prefix> IMPORTED_TARGET <modules...>) that stops the configure when a module
# is missing; the imported target is PkgConfig::<prefix>.
#   vuk_pkg_check_modules(<prefix> MODULES <pkg-config modules...> PACKAGES <Debian packages...>)
function(vuk_pkg_check_modules prefix)
	cmake_parse_arguments(ARG "" "" "MODULES;PACKAGES" ${ARGN})
	pkg_check_modules(${prefix} QUIET IMPORTED_TARGET GLOBAL ${ARG_MODULES})
	if(NOT ${prefix}_FOUND)
		list(JOIN ARG_MODULES ", " modules)
		list(JOIN ARG_PACKAGES " " packages)
		vuk_missing_dependency("pkg-config module(s) ${modules}" "${packages}")
	endif()
endfunction()

# A header-only library found by one of its headers, as the imported target <target>.
function(vuk_find_header target header debian_package)
	find_path(${target}_INCLUDE_DIR ${header})
	if(NOT ${target}_INCLUDE_DIR)
		vuk_missing_dependency(${header} ${debian_package})
	endif()
	add_library(${target} INTERFACE IMPORTED GLOBAL)
	target_include_directories(${target} SYSTEM INTERFACE ${${target}_INCLUDE_DIR})
endfunction()

# A target that builds every executable, shared library and module defined below <directories>
# (and so what they link), with the data they copy into the run directory.
#   vuk_add_program_target(<name> <directories...>)
function(vuk_add_program_target name)
	add_custom_target(${name})
	set(pending ${ARGN})
	while(pending)
		list(POP_FRONT pending directory)
		get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
		list(APPEND pending ${subdirectories})
		get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
		foreach(target IN LISTS targets)
			get_target_property(type ${target} TYPE)
			if(type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$")
				add_dependencies(${name} ${target})
			endif()
		endforeach()
	endwhile()
endfunction()

# Precompiles, once for <target>, the standard headers that most of its C++ files include, and any
# extra headers given; C files of the target are left as they are.
#   vuk_precompile_common_headers(<target> [extra headers...])
function(vuk_precompile_common_headers target)
	if(NOT VUK_PRECOMPILE_HEADERS)
		return()
	endif()
	set(headers <algorithm> <atomic> <chrono> <cstdint> <cstring> <functional> <map> <memory>
		<mutex> <optional> <string> <string_view> <unordered_map> <utility> <vector> ${ARGN})
	list(TRANSFORM headers PREPEND "$<$<COMPILE_LANGUAGE:CXX>:")
	list(TRANSFORM headers APPEND ">")
	target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# The GoogleTest suites a test file defines, for the filter that runs that file alone.
function(vuk_test_file_suites test_file out)
	file(READ ${test_file} content)
	string(REGEX MATCHALL "(^|\n)[ \t]*(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\\([ \t\n]*[A-Za-z_][A-Za-z_0-9]*"
		definitions "${content}")
	set(suites)
	foreach(definition IN LISTS definitions)
		string(REGEX REPLACE ".*\\([ \t\n]*" "" suite "${definition}")
		list(APPEND suites ${suite})
	endforeach()
	list(REMOVE_DUPLICATES suites)
	set(${out} ${suites} PARENT_SCOPE)
endfunction()

# Under CMAKE_UNITY_BUILD, batches the given sources of <target> by their folder, at most
# VUK_UNITY_GROUP_SIZE files each: files of one folder test one area and share its helpers, and a
# file added to one folder leaves the batches of the others as they were.
function(vuk_unity_groups_by_folder target)
	set_target_properties(${target} PROPERTIES UNITY_BUILD_MODE GROUP)
	set(sources ${ARGN})
	list(SORT sources)
	set(folder_of_previous "")
	foreach(source IN LISTS sources)
		get_filename_component(folder ${source} DIRECTORY)
		file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${folder})
		if(NOT folder STREQUAL folder_of_previous)
			set(folder_of_previous ${folder})
			set(position 0)
		endif()
		math(EXPR batch "${position} / ${VUK_UNITY_GROUP_SIZE}")
		string(MAKE_C_IDENTIFIER "${folder}-${batch}" group)
		set_property(SOURCE ${source} TARGET_DIRECTORY ${target} PROPERTY UNITY_GROUP ${group})
		math(EXPR position "${position} + 1")
	endforeach()
endfunction()

# Builds every "*-test.cpp" below tests/<folder>, with the folder's "*-fixture.cpp" sources, into one
# GoogleTest program, "<folder>-tests" (tests/plugins/vuk-moq/velk gives plugins-vuk-moq-velk-tests).
# Under CMAKE_UNITY_BUILD its files are compiled a few at a time in one translation unit, so the
# templates they share are instantiated once per batch: names local to a file must be particular to
# it. Each test file stays one CTest entry of its own, named after its path
# (tests/libvuk/util/bmem-test.cpp is "libvuk-util-bmem-test"), which runs the program on the
# suites that file defines, in a process of its own; a suite belongs to one file of the folder. A
# further entry, "<folder>-tests-suites", checks that the program holds no suite outside those.
#   LABEL        CTest label (default: the folder)
#   LINK         libraries the program links
#   DEFINITIONS  compile definitions of the program
#   DEPENDS      targets built before the program (modules it loads at run time)
#   EXCLUDE      subfolders that have a call of their own
#   PRECOMPILE   heavy outside headers most of the folder's tests include (Asio, Qt), precompiled
#                with GoogleTest's and the standard ones
# With VUK_TEST_EACH_CASE on, every case is an entry instead. vuk_test_entry_command gives the
# command of an entry, for a further entry that runs it another way (under Xvfb, say).
function(vuk_add_tests folder)
	cmake_parse_arguments(ARG "" "LABEL" "LINK;DEFINITIONS;DEPENDS;EXCLUDE;PRECOMPILE" ${ARGN})
	set(root ${CMAKE_SOURCE_DIR}/tests/${folder})
	file(GLOB_RECURSE test_files CONFIGURE_DEPENDS ${root}/*-test.cpp)
	file(GLOB_RECURSE fixture_files CONFIGURE_DEPENDS ${root}/*-fixture.cpp)
	foreach(subfolder IN LISTS ARG_EXCLUDE)
		file(GLOB_RECURSE excluded CONFIGURE_DEPENDS ${root}/${subfolder}/*.cpp)
		list(REMOVE_ITEM test_files ${excluded})
		list(REMOVE_ITEM fixture_files ${excluded})
	endforeach()
	if(NOT ARG_LABEL)
		set(ARG_LABEL ${folder})
	endif()
	string(REPLACE "/" "-" prefix ${folder})

	set(program ${prefix}-tests)
	add_executable(${program} ${fixture_files} ${test_files})
	vuk_unity_groups_by_folder(${program} ${fixture_files} ${test_files})
	target_include_directories(${program} PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR})
	target_link_libraries(${program} PRIVATE ${ARG_LINK} vuk-test-paths GTest::gtest GTest::gmock
		GTest::gtest_main Threads::Threads)
	target_compile_definitions(${program} PRIVATE ${ARG_DEFINITIONS})
	vuk_precompile_common_headers(${program} <gtest/gtest.h> <gmock/gmock.h> ${ARG_PRECOMPILE})
	if(ARG_DEPENDS)
		add_dependencies(${program} ${ARG_DEPENDS})
	endif()

	if(VUK_TEST_EACH_CASE)
		gtest_discover_tests(${program}
			DISCOVERY_MODE PRE_TEST
			PROPERTIES LABELS ${ARG_LABEL}
			WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
		return()
	endif()
	set(all_suites)
	foreach(test_file IN LISTS test_files)
		file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR}/tests ${test_file})
		string(REGEX REPLACE "\\.cpp$" "" name ${relative})
		string(REPLACE "/" "-" name ${name})
		vuk_test_file_suites(${test_file} suites)
		if(NOT suites)
			message(FATAL_ERROR "${relative} defines no test suite that the build can find")
		endif()
		set(filter)
		foreach(suite IN LISTS suites)
			if(suite IN_LIST all_suites)
				message(FATAL_ERROR "The suite ${suite} of ${relative} is defined by another file of "
					"tests/${folder} too: each file's entry runs its own suites, so name it after the file")
			endif()
			list(APPEND filter "${suite}.*" "${suite}/*" "*/${suite}.*" "*/${suite}/*")
		endforeach()
		list(APPEND all_suites ${suites})
		list(JOIN filter ":" filter)
		add_test(NAME ${name} COMMAND ${program} --gtest_filter=${filter}
			WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
		set_tests_properties(${name} PROPERTIES LABELS ${ARG_LABEL})
		set_property(GLOBAL PROPERTY vuk_test_entry_${name} ${program} --gtest_filter=${filter})
	endforeach()
	add_test(NAME ${program}-suites
		COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${program}> "-DSUITES=${all_suites}"
			-P ${CMAKE_SOURCE_DIR}/cmake/check-test-suites.cmake)
	set_tests_properties(${program}-suites PROPERTIES LABELS ${ARG_LABEL})
endfunction()

# The command of the CTest entry <name> that vuk_add_tests made: its program and filter.
function(vuk_test_entry_command name out)
	get_property(command GLOBAL PROPERTY vuk_test_entry_${name})
	if(NOT command)
		message(FATAL_ERROR "No test entry ${name}")
	endif()
	list(POP_FRONT command program)
	set(${out} $<TARGET_FILE:${program}> ${command} PARENT_SCOPE)
endfunction()

# Every "*.cpp" in bench/<folder> goes into one Google Benchmark program, "bench-<folder>"
# (bench/platform/plugins gives bench-platform-plugins), with the one main of
# bench/support/bench-main.cpp, which prints each file's ratios after the run. Under
# CMAKE_UNITY_BUILD its files are compiled in batches, as the tests are, so names local to a file
# must be particular to it. `--benchmark_filter` picks one file's cases.
# The `benchmarks` target builds them all.
#   COUNT_ALLOCATIONS  the program's global operator new counts its calls (bench/support/new-counter.hpp)
#   LINK     libraries the program links
#   EXCLUDE  file names of the folder left out (what they need is not built)
function(vuk_add_benchmarks folder)
	cmake_parse_arguments(ARG "COUNT_ALLOCATIONS" "" "LINK;EXCLUDE" ${ARGN})
	set(root ${CMAKE_SOURCE_DIR}/bench/${folder})
	file(GLOB bench_files CONFIGURE_DEPENDS ${root}/*.cpp)
	foreach(excluded IN LISTS ARG_EXCLUDE)
		list(REMOVE_ITEM bench_files ${root}/${excluded})
	endforeach()
	string(REPLACE "/" "-" name bench-${folder})
	add_executable(${name} ${bench_files})
	vuk_unity_groups_by_folder(${name} ${bench_files})
	target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
	target_link_libraries(${name} PRIVATE vuk-bench-main ${ARG_LINK} benchmark::benchmark Threads::Threads)
	if(ARG_COUNT_ALLOCATIONS)
		target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/bench/support/new-counter.cpp)
	endif()
	add_dependencies(benchmarks ${name})
endfunction()
