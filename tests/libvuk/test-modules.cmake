# Small plug-in modules that the module loader's tests copy into search paths; never shipped.
set(test_module_variants
	good ""
	older "TEST_MODULE_VERSION=0x1F000000"
	patched "TEST_MODULE_VERSION=0x20010005"
	newer "TEST_MODULE_VERSION=0x20020000"
	noversion "TEST_MODULE_NO_VERSION"
	noload "TEST_MODULE_NO_LOAD"
	failing "TEST_MODULE_LOAD_FAILS"
	unresolved "TEST_MODULE_UNRESOLVED")
set(test_module_targets)
while(test_module_variants)
	list(POP_FRONT test_module_variants variant definition)
	set(target test-module-${variant})
	add_library(${target} MODULE ${CMAKE_SOURCE_DIR}/tests/libvuk/test-module.cpp)
	target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
	target_link_libraries(${target} PRIVATE libvuk)
	target_compile_definitions(${target} PRIVATE TEST_MODULE_NAME="${variant}" ${definition})
	set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${variant}
		LIBRARY_OUTPUT_DIRECTORY ${test_modules_dir})
	list(APPEND test_module_targets ${target})
endwhile()
