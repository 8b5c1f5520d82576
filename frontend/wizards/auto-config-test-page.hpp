// The wizard's last page: runs the tests that the choices call for, one stage at a time on a worker
// thread, then shows the recommended settings.
#pragma once

#include "wizards/auto-config-state.hpp"
#include "wizards/resolution-choice.hpp"

#include <QPointer>
#include <QWizardPage>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class AutoConfig;
class QFormLayout;
class QLabel;
class TestVideoScope;
struct calldata;

namespace Ui {
class AutoConfigTestPage;
}

class AutoConfigTestPage : public QWizardPage {
	Q_OBJECT

	friend class AutoConfigTestPageTestAccess;

      public:
	AutoConfigTestPage();
	~AutoConfigTestPage() override;

	void initializePage() override;
	void cleanupPage() override;
	bool isComplete() const override;

      public slots:
	void NextStage();
	void UpdateMessage(QString message);
	void Failure(QString message);
	void Progress(int percentage);

      private:
	// What the test output's signals reported, written under testMutex.
	struct OutputWatch {
		AutoConfigTestPage *page;
		bool connected = false;
		bool stopped = false;
		bool deactivated = false;
	};
	static void OutputStarted(void *data, calldata *params);
	static void OutputStopped(void *data, calldata *params);
	static void OutputDeactivated(void *data, calldata *params);

	enum class TestStage : int32_t { Starting, BandwidthTest, StreamingEncoder, RecordingEncoder, Finished };

	AutoConfig *Wizard() const;
	// The worker reaches the page's slots only by queued invocation.
	void Invoke(const char *slot);
	void InvokeWithText(const char *slot, const QString &text);
	void InvokeProgress(int percentage);
	void StopTestThread();

	void RunBandwidthTest();
	std::vector<struct TestServer> CollectTestServers();
	void RunStreamingEncoderStage();
	void RunRecordingEncoderStage();
	bool RunSoftwareEncoderTest();
	bool TryResolution(const ResolutionCandidate &candidate, struct SoftwareTest &test);
	void EstimateHardwareResolution();

	void ShowResults();
	void AddResultRow(const char *key, const QString &value);
	QLabel *MakeLocaleLabel(const char *key);

	QPointer<QFormLayout> resultsLayout;
	std::unique_ptr<Ui::AutoConfigTestPage> ui;
	std::thread testThread;
	std::condition_variable testCondition;
	std::mutex testMutex;
	bool cancel = false;
	bool started = false;
	TestStage stage = TestStage::Starting;
	bool softwareTested = false;
};

// The locale text that names an encoder kind.
QString EncoderDisplayName(AutoConfigState::EncoderKind kind);
// A frame rate as the wizard shows it: two decimals for a fractional rate, else at most two digits.
QString FrameRateText(int32_t fpsNum, int32_t fpsDen);
