# The window tests run once more inside Xvfb.
find_program(XVFB_RUN xvfb-run)
if(XVFB_RUN)
	vuk_test_entry_command(platform-libvuk-opengl-gl-swapchain-test swapchain_command)
	add_test(NAME platform-libvuk-opengl-swapchain-under-xvfb COMMAND ${XVFB_RUN} -a ${swapchain_command})
	set_tests_properties(platform-libvuk-opengl-swapchain-under-xvfb
		PROPERTIES LABELS platform/libvuk-opengl)
endif()
