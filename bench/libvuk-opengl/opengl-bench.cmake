# The back-end benchmarks load the module from the run directory and compare with the CPU scaler.
vuk_pkg_check_modules(OPENGL_BENCH_SWSCALE MODULES libswscale libavutil PACKAGES libswscale-dev libavutil-dev)
foreach(bench_target IN ITEMS bench-libvuk-opengl-mix-frame bench-libvuk-opengl-nv12-conversion
	bench-libvuk-opengl-async-upload)
	add_dependencies(${bench_target} libvuk-opengl)
	target_link_libraries(${bench_target} PRIVATE PkgConfig::OPENGL_BENCH_SWSCALE)
endforeach()
foreach(bench_target IN ITEMS bench-libvuk-opengl-mix-run bench-libvuk-opengl-program-1080p60)
	add_dependencies(${bench_target} libvuk-opengl)
endforeach()
