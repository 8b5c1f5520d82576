// The questions asked before an output starts.
#pragma once

#include <QObject>

class QWidget;
struct vuk_service;

enum class StreamSettingsCheck {
	OpenStreamSettings = 0,
	CancelStart = 1,
	ContinueStart = 2,
};

class UIValidation : public QObject {
	Q_OBJECT

      public:
	// True to go on starting. Asks only when no source gives video and the parent is visible.
	static bool ConfirmNoSources(QWidget *parent);
	// Takes over one reference to the service and releases it on every path. Asks only when the
	// service cannot try to connect.
	static StreamSettingsCheck ConfirmStreamSettings(QWidget *parent, vuk_service *service);
};
