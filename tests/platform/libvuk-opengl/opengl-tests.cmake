# The window tests run once more inside Xvfb, and again on a server that shares no memory with
# clients, where a software renderer's frames go through the window surface.
vuk_test_entry_command(platform-libvuk-opengl-gl-swapchain-test swapchain_command)
add_test(NAME platform-libvuk-opengl-swapchain-under-xvfb
	COMMAND ${run_on_xvfb} -screen 0 1280x1024x24 -- ${swapchain_command})
add_test(NAME platform-libvuk-opengl-swapchain-under-xvfb-without-shm
	COMMAND ${run_on_xvfb} -screen 0 1280x1024x24 -extension MIT-SHM -- ${swapchain_command})
vuk_test_entry_command(platform-libvuk-opengl-vuk-display-picture-test display_picture_command)
add_test(NAME platform-libvuk-opengl-display-picture-under-xvfb
	COMMAND ${run_on_xvfb} -screen 0 1280x1024x24 -- ${display_picture_command})
set_tests_properties(platform-libvuk-opengl-swapchain-under-xvfb platform-libvuk-opengl-swapchain-under-xvfb-without-shm
	platform-libvuk-opengl-display-picture-under-xvfb PROPERTIES LABELS platform/libvuk-opengl)
