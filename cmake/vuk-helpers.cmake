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

# Turns every "*-test.cpp" below tests/<folder> into its own GoogleTest program, named after the
# file's path: tests/libvuk/util/bmem-test.cpp becomes "libvuk-util-bmem-test". Sources shared by
# the folder's tests end in "-fixture.cpp"; they are compiled once, with GoogleTest's headers
# precompiled for the whole folder, into an object library that each program links.
#   LABEL        CTest label (default: the folder)
#   LINK         libraries the programs link
#   DEFINITIONS  compile definitions of every program of the folder; an absolute path in one
#                makes each file of the folder miss ccache in another clone, so a path that one
#                file reads goes on that file alone (set_source_files_properties)
#   DEPENDS      targets built before the programs (modules they load at run time)
#   EXCLUDE      subfolders that have a call of their own
#   PRECOMPILE   heavy outside headers most of the folder's tests include (Asio, Qt), precompiled
#                with GoogleTest's and the standard ones
# With VUK_TEST_EACH_CASE off (the default), CTest runs each program as one entry: a failing case
# is named in the entry's output, and GTEST_FILTER picks cases. On, every case is an entry.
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

	# The folder's shared part: its fixtures and the precompiled headers every program reuses.
	set(common ${prefix}-test-common)
	if(NOT fixture_files)
		set(fixture_files ${CMAKE_CURRENT_BINARY_DIR}/${common}.cpp)
		file(CONFIGURE OUTPUT ${fixture_files} CONTENT "// The precompiled headers of ${folder}'s tests.\n")
	endif()
	add_library(${common} OBJECT ${fixture_files})
	# Compiled as the programs are, as position-independent executable code, so that the programs
	# can use its precompiled header.
	set_target_properties(${common} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
	target_compile_options(${common} PRIVATE -fPIE)
	target_include_directories(${common} PUBLIC ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR})
	target_link_libraries(${common} PUBLIC ${ARG_LINK} GTest::gtest GTest::gmock Threads::Threads)
	target_compile_definitions(${common} PUBLIC ${ARG_DEFINITIONS})
	vuk_precompile_common_headers(${common} <gtest/gtest.h> <gmock/gmock.h> ${ARG_PRECOMPILE})

	foreach(test_file IN LISTS test_files)
		file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR}/tests ${test_file})
		string(REGEX REPLACE "\\.cpp$" "" name ${relative})
		string(REPLACE "/" "-" name ${name})
		add_executable(${name} ${test_file})
		# Object libraries pass their objects only to what links them directly.
		target_link_libraries(${name} PRIVATE ${common} ${ARG_LINK} GTest::gtest_main)
		if(VUK_PRECOMPILE_HEADERS)
			target_precompile_headers(${name} REUSE_FROM ${common})
		endif()
		if(ARG_DEPENDS)
			add_dependencies(${name} ${ARG_DEPENDS})
		endif()
		if(VUK_TEST_EACH_CASE)
			gtest_discover_tests(${name}
				DISCOVERY_MODE PRE_TEST
				PROPERTIES LABELS ${ARG_LABEL}
				WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
		else()
			add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
			set_tests_properties(${name} PROPERTIES LABELS ${ARG_LABEL})
		endif()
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
