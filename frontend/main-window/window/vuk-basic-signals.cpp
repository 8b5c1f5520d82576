// The core's global signals that the main window follows: each handler copies what it needs out
// of the parameters and invokes a window slot by name, on the UI thread.
#include "main-window/vuk-basic.hpp"

#include "libvuk/util/calldata.h"
#include "libvuk/vuk.h"
#include "libvuk/vuk-scene.h"

#include <QThread>

namespace {

// Only the edit menu depends on filters; it catches up once the event loop runs.
void filter_list_changed(void *data, calldata *)
{
	QMetaObject::invokeMethod(static_cast<QObject *>(data), "UpdateEditMenu", Qt::QueuedConnection);
}

vuk_source *scene_source_of(calldata *params)
{
	auto *source = static_cast<vuk_source *>(calldata_ptr(params, "source"));
	return source && vuk_scene_from_source(source) ? source : nullptr;
}

} // namespace

// Blocks a core thread until the scene has its list entry, so its creator sees it listed.
void VUKBasic::SourceCreated(void *data, calldata *params)
{
	vuk_source *source = scene_source_of(params);
	if (!source)
		return;
	const Qt::ConnectionType type =
		QThread::currentThread() == App()->thread() ? Qt::DirectConnection : Qt::BlockingQueuedConnection;
	QMetaObject::invokeMethod(static_cast<QObject *>(data), "AddScene", type, Q_ARG(VUKSource, VUKSource(source)));
}

void VUKBasic::SourceRemoved(void *data, calldata *params)
{
	vuk_source *source = scene_source_of(params);
	if (!source)
		return;
	QMetaObject::invokeMethod(static_cast<QObject *>(data), "RemoveScene", Qt::AutoConnection,
				  Q_ARG(VUKSource, VUKSource(source)));
}

void VUKBasic::SourceRenamed(void *data, calldata *params)
{
	auto *source = static_cast<vuk_source *>(calldata_ptr(params, "source"));
	const QString newName = QString::fromUtf8(calldata_string(params, "new_name"));
	const QString prevName = QString::fromUtf8(calldata_string(params, "prev_name"));
	QMetaObject::invokeMethod(static_cast<QObject *>(data), "RenameSources", Qt::AutoConnection,
				  Q_ARG(VUKSource, VUKSource(source)), Q_ARG(QString, newName),
				  Q_ARG(QString, prevName));
}

void VUKBasic::CanvasRemoved(void *data, calldata *params)
{
	auto *canvas = static_cast<vuk_canvas *>(calldata_ptr(params, "canvas"));
	QMetaObject::invokeMethod(static_cast<QObject *>(data), "RemoveCanvas", Qt::AutoConnection,
				  Q_ARG(VUKCanvas, VUKCanvas(canvas)));
}

void VUKBasic::InitVUKCallbacks()
{
	profile_start("VUKBasic::InitVUKCallbacks");
	signal_handler *handler = vuk_get_signal_handler();
	// The handlers reach the window as a QObject, so they invoke its slots by name and nothing else.
	QObject *receiver = this;
	signalHandlers.reserve(signalHandlers.size() + 6);
	signalHandlers.emplace_back(handler, "source_create", VUKBasic::SourceCreated, receiver);
	signalHandlers.emplace_back(handler, "source_remove", VUKBasic::SourceRemoved, receiver);
	signalHandlers.emplace_back(handler, "source_rename", VUKBasic::SourceRenamed, receiver);
	signalHandlers.emplace_back(handler, "source_filter_add", filter_list_changed, receiver);
	signalHandlers.emplace_back(handler, "source_filter_remove", filter_list_changed, receiver);
	signalHandlers.emplace_back(handler, "canvas_remove", VUKBasic::CanvasRemoved, receiver);
	profile_end("VUKBasic::InitVUKCallbacks");
}
