// The auto-configuration wizard. Its pages and tests come with the wizard's own work; this is the
// frame the main window runs.
#pragma once

#include <QWizard>

class AutoConfig : public QWizard {
	Q_OBJECT

      public:
	explicit AutoConfig(QWidget *parent);
};
