# The window tests run once more inside Xvfb.
find_program(XVFB_RUN xvfb-run)
if(XVFB_RUN)
	add_test(NAME platform-libvuk-opengl-swapchain-under-xvfb
		COMMAND ${XVFB_RUN} -a $<TARGET_FILE:platform-libvuk-opengl-gl-swapchain-test>)
	set_tests_properties(platform-libvuk-opengl-swapchain-under-xvfb
		PROPERTIES LABELS platform/libvuk-opengl)
endif()
