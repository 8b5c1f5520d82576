// The wizard's video page: the canvas size and a frame-rate preference, which the tests start from.
#pragma once

#include <QWizardPage>

#include <memory>

namespace Ui {
class AutoConfigVideoPage;
}

// Item data of the canvas sizes: width x 65536 + height.
constexpr int PackCanvasSize(int cx, int cy)
{
	return cx * 65536 + cy;
}

class AutoConfigVideoPage : public QWizardPage {
	Q_OBJECT

      public:
	AutoConfigVideoPage();
	~AutoConfigVideoPage() override;

	int nextId() const override;
	bool validatePage() override;

      private:
	void FillFrameRates();
	void FillCanvasSizes();

	std::unique_ptr<Ui::AutoConfigVideoPage> ui;
};
