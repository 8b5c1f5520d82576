# The back-end benchmark loads the module from the run directory and compares with the CPU scaler.
pkg_check_modules(OPENGL_BENCH_SWSCALE REQUIRED IMPORTED_TARGET libswscale libavutil)
add_dependencies(bench-libvuk-opengl-mix-frame libvuk-opengl)
target_link_libraries(bench-libvuk-opengl-mix-frame PRIVATE PkgConfig::OPENGL_BENCH_SWSCALE)
