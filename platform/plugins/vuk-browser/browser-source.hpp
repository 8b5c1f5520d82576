// The browser source type, "browser_source": a web page or a local HTML file as asynchronous video.
#pragma once

#include <functional>

class BrowserSourcePage;

void register_browser_source();

// Runs the task with the page of the source whose data this is, on the GUI thread after the
// source's earlier calls; never once the page is gone.
void queue_to_browser_source_page(void *data, std::function<void(BrowserSourcePage &)> task);
