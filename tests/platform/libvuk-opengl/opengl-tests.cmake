# The window tests run once more inside Xvfb.
vuk_test_entry_command(platform-libvuk-opengl-gl-swapchain-test swapchain_command)
add_test(NAME platform-libvuk-opengl-swapchain-under-xvfb
	COMMAND ${run_on_xvfb} -screen 0 1280x1024x24 -- ${swapchain_command})
set_tests_properties(platform-libvuk-opengl-swapchain-under-xvfb PROPERTIES LABELS platform/libvuk-opengl)
