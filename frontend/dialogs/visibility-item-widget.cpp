// A filter row: the enable check box writes to the core and the core's "enable" signal, from any
// thread, comes back to the box on the UI thread.
#include "dialogs/visibility-item-widget.hpp"

#include "dialogs/vuk-source-label.hpp"
#include "libvuk/vuk.h"

#include <QCheckBox>
#include <QHBoxLayout>

VisibilityItemWidget::VisibilityItemWidget(vuk_source *filter) : source(filter)
{
	enabledSignal.Connect(vuk_source_get_signal_handler(source), "enable", EnabledChanged, this);
	const bool enabled = vuk_source_enabled(source);

	checkBox = new QCheckBox();
	checkBox->setProperty("class", "checkbox-icon indicator-visibility");
	checkBox->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
	checkBox->setChecked(enabled);

	label = new VUKSourceLabel(source);
	label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

	auto *layout = new QHBoxLayout();
	layout->setContentsMargins(0, 0, 0, 0);
	layout->addWidget(checkBox);
	layout->addWidget(label);
	setLayout(layout);

	connect(checkBox, &QCheckBox::clicked, this, [this](bool checked) { vuk_source_set_enabled(source, checked); });
}

VisibilityItemWidget::~VisibilityItemWidget()
{
	enabledSignal.Disconnect();
	// The label goes only after us: the source's end, maybe on a core thread, must not reach it.
	label->DisconnectSource();
	source = nullptr;
}

void VisibilityItemWidget::SourceEnabled(bool enabled)
{
	if (checkBox->isChecked() != enabled)
		checkBox->setChecked(enabled);
}

void VisibilityItemWidget::EnabledChanged(void *data, calldata *params)
{
	auto *widget = static_cast<VisibilityItemWidget *>(data);
	bool enabled = false;
	calldata_get_data(params, "enabled", &enabled, sizeof(enabled));
	QMetaObject::invokeMethod(widget, "SourceEnabled", Qt::AutoConnection, Q_ARG(bool, enabled));
}
