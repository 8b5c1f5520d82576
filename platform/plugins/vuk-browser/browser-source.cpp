// "browser_source": a web page or a local HTML file drawn off screen by the engine on Qt's GUI
// thread, whose pictures reach the core as asynchronous BGRA frames. The core calls in from its
// own threads, so every page call is queued to the GUI thread, in order.
#include "browser-source.hpp"

#include "browser-source-bridge.hpp"
#include "browser-source-input.hpp"
#include "browser-source-page.hpp"
#include "browser-source-settings.hpp"
#include "engine-environment.hpp"
#include "support/module-locale.hpp"

#include "libvuk/vuk-missing-files.h"
#include "libvuk/vuk-source-frame.h"
#include "libvuk/vuk.h"

#include <QApplication>
#include <QMetaObject>

#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace {

// The page of one source, touched on the GUI thread only; empty until the queued creation ran.
struct page_slot {
	// Only when Qt drops the queued removal with its queue at the application's end is a page still
	// here: it is left behind, as deleting it inside Qt's teardown would hang on Qt's event lock.
	~page_slot() { static_cast<void>(page.release()); }

	std::unique_ptr<BrowserSourcePage> page;
};

struct browser_source {
	explicit browser_source(vuk_source *source)
	    : source(source), bridge(std::make_shared<browser_source_bridge>(source))
	{
	}

	vuk_source *source;
	std::shared_ptr<browser_source_bridge> bridge;
	std::shared_ptr<page_slot> slot = std::make_shared<page_slot>();
	std::mutex mutex;
	browser_source_settings settings;
};

void on_gui_thread(std::function<void()> task)
{
	// Queued even from the GUI thread itself, so that creation, updates and removal keep their order.
	QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(task), Qt::QueuedConnection);
}

void warn_missing_file(vuk_source *source, const browser_source_settings &settings)
{
	blog(LOG_WARNING, "[browser_source: '%s'] Local file '%s' not found", vuk_source_get_name(source),
	     settings.local_file.c_str());
}

void apply_to_page(browser_source *context, const browser_source_settings &settings)
{
	queue_to_browser_source_page(context, [settings](BrowserSourcePage &page) { page.Apply(settings); });
}

void *browser_source_create(vuk_data *data, vuk_source *source)
{
	// The engine draws with Qt's widgets, on the GUI thread of a Qt application with widgets.
	if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
		blog(LOG_ERROR,
		     "[browser_source: '%s'] This program has no Qt application with widgets: the browser "
		     "source cannot draw pages",
		     vuk_source_get_name(source));
		return nullptr;
	}
	auto *context = new browser_source(source);
	context->settings = read_browser_source_settings(data);
	if (browser_source_file_missing(context->settings))
		warn_missing_file(source, context->settings);
	// A page's picture is shown as soon as it is drawn; there is no stream to pace.
	vuk_source_set_async_unbuffered(source, true);
	on_gui_thread([slot = context->slot, bridge = context->bridge, settings = context->settings] {
		PrepareEngineEnvironment();
		slot->page = std::make_unique<BrowserSourcePage>(bridge);
		slot->page->Apply(settings);
	});
	return context;
}

void browser_source_destroy(void *data)
{
	auto *context = static_cast<browser_source *>(data);
	context->bridge->close();
	on_gui_thread([slot = context->slot] { slot->page.reset(); });
	delete context;
}

void browser_source_update(void *data, vuk_data *settings)
{
	auto *context = static_cast<browser_source *>(data);
	browser_source_settings read = read_browser_source_settings(settings);
	{
		std::lock_guard lock(context->mutex);
		// Said once per missing file, not at every edit of the other settings.
		const bool newly_missing =
			browser_source_file_missing(read) && (!browser_source_file_missing(context->settings) ||
							      read.local_file != context->settings.local_file);
		if (newly_missing)
			warn_missing_file(context->source, read);
		context->settings = read;
		// Queued under the lock: updates from two threads reach the page in the order they were kept.
		apply_to_page(context, read);
	}
}

bool refresh_clicked(vuk_properties *, vuk_property *, void *data)
{
	if (data)
		queue_to_browser_source_page(data, [](BrowserSourcePage &page) { page.ReloadBypassingCache(); });
	return false;
}

// A local file shows its path; a web page its address.
bool local_file_changed(vuk_properties *props, vuk_property *, vuk_data *settings)
{
	const bool local = vuk_data_get_bool(settings, "is_local_file");
	vuk_property_set_visible(vuk_properties_get(props, "local_file"), local);
	vuk_property_set_visible(vuk_properties_get(props, "url"), !local);
	return true;
}

void add_warning(vuk_properties *props, const char *name, const QString &text)
{
	vuk_property *warning = vuk_properties_add_text(props, name, text.toUtf8().constData(), VUK_TEXT_INFO);
	vuk_property_text_set_info_type(warning, VUK_TEXT_INFO_WARNING);
}

vuk_properties *browser_source_properties(void *data)
{
	auto *context = static_cast<browser_source *>(data);
	browser_source_settings settings;
	std::string load_error;
	if (context) {
		std::lock_guard lock(context->mutex);
		settings = context->settings;
		load_error = context->bridge->load_error();
	}
	const size_t slash = settings.local_file.find_last_of('/');
	const std::string folder = slash == std::string::npos ? std::string() : settings.local_file.substr(0, slash);

	vuk_properties *props = vuk_properties_create();
	vuk_property *local = vuk_properties_add_bool(props, "is_local_file", plugin_text("LocalFile"));
	vuk_property_set_modified_callback(local, local_file_changed);
	vuk_properties_add_path(props, "local_file", plugin_text("LocalFile"), VUK_PATH_FILE,
				plugin_text("BrowserSource.Filter"), folder.c_str());
	vuk_properties_add_text(props, "url", plugin_text("URL"), VUK_TEXT_DEFAULT);
	vuk_properties_add_int(props, "width", plugin_text("Width"), 1, 8192, 1);
	vuk_properties_add_int(props, "height", plugin_text("Height"), 1, 8192, 1);
	vuk_properties_add_int(props, "fps", plugin_text("FPS"), 1, 60, 1);
	vuk_properties_add_text(props, "css", plugin_text("CSS"), VUK_TEXT_MULTILINE);
	vuk_properties_add_button2(props, "refreshnocache", plugin_text("RefreshNoCache"), refresh_clicked, context);
	if (browser_source_file_missing(settings))
		add_warning(
			props, "missing_file",
			QString::fromUtf8(plugin_text("MissingFile")).arg(QString::fromStdString(settings.local_file)));
	else if (!load_error.empty())
		add_warning(props, "load_error",
			    QString::fromUtf8(plugin_text("LoadFailed")).arg(QString::fromStdString(load_error)));
	return props;
}

// The core hands the source's own data back, not the source.
void browser_source_replace_file(void *data, const char *new_path, void *)
{
	vuk_source *source = static_cast<browser_source *>(data)->source;
	vuk_data *settings = vuk_data_create();
	vuk_data_set_string(settings, "local_file", new_path);
	vuk_source_update(source, settings);
	vuk_data_release(settings);
}

vuk_missing_files_t *browser_source_missing_files(void *data)
{
	auto *context = static_cast<browser_source *>(data);
	vuk_missing_files_t *files = vuk_missing_files_create();
	std::lock_guard lock(context->mutex);
	if (browser_source_file_missing(context->settings))
		vuk_missing_files_add_file(files,
					   vuk_missing_file_create(context->settings.local_file.c_str(),
								   browser_source_replace_file, VUK_MISSING_FILE_SOURCE,
								   context->source, nullptr));
	return files;
}

} // namespace

void queue_to_browser_source_page(void *data, std::function<void(BrowserSourcePage &)> task)
{
	on_gui_thread([slot = static_cast<browser_source *>(data)->slot, task = std::move(task)] {
		if (slot->page)
			task(*slot->page);
	});
}

void register_browser_source()
{
	vuk_source_info info = {};
	info.id = "browser_source";
	info.type = VUK_SOURCE_TYPE_INPUT;
	info.output_flags = VUK_SOURCE_ASYNC_VIDEO;
	info.get_name = [](void *) { return plugin_text("BrowserSource"); };
	info.create = browser_source_create;
	info.destroy = browser_source_destroy;
	info.update = browser_source_update;
	info.get_defaults = browser_source_defaults;
	info.get_properties = browser_source_properties;
	info.missing_files = browser_source_missing_files;
	add_browser_source_input(info);
	vuk_register_source(&info);
}
