// The core calls the handlers on the thread that renames, removes or destroys the source; off the
// UI thread they only queue the change, so the widget is touched on the UI thread alone.
#include "dialogs/vuk-source-label.hpp"

#include "libvuk/vuk.h"

#include <QThread>

namespace {

// Runs the change at once on the label's thread, queued from any other.
template <typename Change> void on_label_thread(VUKSourceLabel *label, Change change)
{
	if (QThread::currentThread() == label->thread())
		change();
	else
		QMetaObject::invokeMethod(label, change, Qt::QueuedConnection);
}

} // namespace

VUKSourceLabel::VUKSourceLabel(const vuk_source *source, QWidget *parent, Qt::WindowFlags flags)
    : QLabel(QString::fromUtf8(vuk_source_get_name(source)), parent, flags)
{
	signal_handler *handler = vuk_source_get_signal_handler(source);
	renamedSignal.Connect(handler, "rename", SourceRenamed, this);
	removedSignal.Connect(handler, "remove", SourceRemoved, this);
	destroyedSignal.Connect(handler, "destroy", SourceDestroyed, this);
}

VUKSourceLabel::~VUKSourceLabel()
{
	DisconnectSource();
}

void VUKSourceLabel::DisconnectSource()
{
	destroyedSignal.Disconnect();
	removedSignal.Disconnect();
	renamedSignal.Disconnect();
}

void VUKSourceLabel::SourceRenamed(void *data, calldata *params)
{
	auto *label = static_cast<VUKSourceLabel *>(data);
	const QByteArray name = calldata_string(params, "new_name");
	on_label_thread(label, [label, name] {
		label->setText(QString::fromUtf8(name));
		emit label->renamed(name.constData());
	});
}

void VUKSourceLabel::SourceRemoved(void *data, calldata *)
{
	auto *label = static_cast<VUKSourceLabel *>(data);
	on_label_thread(label, [label] { emit label->removed(); });
}

void VUKSourceLabel::SourceDestroyed(void *data, calldata *)
{
	auto *label = static_cast<VUKSourceLabel *>(data);
	on_label_thread(label, [label] { emit label->destroyed(); });
	// Nothing more may reach the label from the dying source.
	label->DisconnectSource();
}

void VUKSourceLabel::mousePressEvent(QMouseEvent *event)
{
	emit clicked();
	QLabel::mousePressEvent(event);
}
