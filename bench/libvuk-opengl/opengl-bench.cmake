# The back-end benchmarks load the module from the run directory and compare with the CPU scaler.
vuk_pkg_check_modules(OPENGL_BENCH_SWSCALE MODULES libswscale libavutil PACKAGES libswscale-dev libavutil-dev)
add_dependencies(bench-libvuk-opengl libvuk-opengl)
target_link_libraries(bench-libvuk-opengl PRIVATE PkgConfig::OPENGL_BENCH_SWSCALE)
