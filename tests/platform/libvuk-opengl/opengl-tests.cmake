# The OpenGL back-end's tests: built after the module they load, reading the base effects from
# the source tree, and the window tests run once more inside Xvfb.
get_property(opengl_tests DIRECTORY PROPERTY BUILDSYSTEM_TARGETS)
list(FILTER opengl_tests INCLUDE REGEX "^platform-libvuk-opengl-")
foreach(test_target IN LISTS opengl_tests)
	add_dependencies(${test_target} libvuk-opengl)
	target_compile_definitions(${test_target} PRIVATE
		VUK_TEST_EFFECTS="${CMAKE_SOURCE_DIR}/data/libvuk")
endforeach()

find_package(X11 REQUIRED)
target_link_libraries(platform-libvuk-opengl-gl-swapchain-test PRIVATE X11::X11)
find_program(XVFB_RUN xvfb-run)
if(XVFB_RUN)
	add_test(NAME platform-libvuk-opengl-swapchain-under-xvfb
		COMMAND ${XVFB_RUN} -a $<TARGET_FILE:platform-libvuk-opengl-gl-swapchain-test>)
	set_tests_properties(platform-libvuk-opengl-swapchain-under-xvfb
		PROPERTIES LABELS platform/libvuk-opengl)
endif()
