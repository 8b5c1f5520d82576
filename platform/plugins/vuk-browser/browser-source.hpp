// The browser source type, "browser_source": a web page or a local HTML file as asynchronous video.
#pragma once

void register_browser_source();
