// The wizard's first page: what to optimise the settings for, which decides the pages that follow.
#pragma once

#include <QWizardPage>

#include <memory>

namespace Ui {
class AutoConfigStartPage;
}

class AutoConfigStartPage : public QWizardPage {
	Q_OBJECT

      public:
	// The virtual-camera choice exists only where the virtual-camera output can show video.
	explicit AutoConfigStartPage(bool vcamAvailable);
	~AutoConfigStartPage() override;

	int nextId() const override;

      public slots:
	void on_prioritizeStreaming_clicked();
	void on_prioritizeRecording_clicked();
	void PrioritizeVCam();

      private:
	std::unique_ptr<Ui::AutoConfigStartPage> ui;
};
