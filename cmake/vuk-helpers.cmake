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
