// "v4l2_input": a video device of the system's as asynchronous video.
#pragma once

#include "v4l2-system.hpp"

#include <memory>

void register_v4l2_source(std::shared_ptr<v4l2_system> system);
