// The capture-device toolbar: one button that activates or deactivates the device.
#pragma once

#include "common/core-refs.hpp"

#include <QString>
#include <QWidget>

#include <memory>

namespace Ui {
class DeviceSelectToolbar;
}

class DeviceCaptureToolbar : public QWidget {
	Q_OBJECT

      public:
	DeviceCaptureToolbar(QWidget *parent, VUKSource source);
	~DeviceCaptureToolbar() override;

      public slots:
	void on_activateButton_clicked();

      private:
	void ShowCaption();

	// Weak, so an open toolbar does not keep the device's source alive; a click does nothing once
	// the source is gone.
	VUKWeakSource source;
	std::unique_ptr<Ui::DeviceSelectToolbar> ui;
	QString activateText;
	QString deactivateText;
	// The state the caption shows, which can lag behind the setting until a click.
	bool active = false;
};
