// The output tests' window start and their wait.
#include "outputs-fixture.hpp"

#include "support/wait-until.hpp"

// Gives each output test an empty recording folder and a window started on a profile written
// beforehand. TearDown destroys that window before the base fixture goes.
void OutputsTest::SetUp()
{
	MainWindowCoreTest::SetUp();
	recordings = root / "recordings";
	std::filesystem::create_directories(recordings);
}

void OutputsTest::TearDown()
{
	window.reset();
	MainWindowCoreTest::TearDown();
}

VUKBasic &OutputsTest::Open(const std::string &simpleOutput, const std::string &otherSections)
{
	LinkRuntimeModules();
	// The caller's simpleOutput keys follow FilePath directly and so land in [SimpleOutput];
	// otherSections has to begin with its own header.
	WriteFile(studio_config / "basic/profiles/Test/basic.ini",
		  "[General]\nName=Test\n[SimpleOutput]\nFilePath=" + recordings.string() + "\n" + simpleOutput +
			  otherSections);
	config_t *user = app->GetUserConfig();
	config_set_string(user, "Basic", "Profile", "Test");
	// No first-run wizard: it would wait for answers.
	config_set_bool(user, "General", "FirstRun", true);
	window = std::make_unique<VUKBasic>();
	window->VUKInit();
	return *window;
}

bool OutputsTest::WaitFor(const std::function<bool()> &condition)
{
	return vuk_test::wait_until([&] {
		// Runs queued calls before each check, since the condition often depends on them.
		QCoreApplication::processEvents();
		return condition();
	});
}

std::filesystem::path OutputsTest::RecordedFile() const
{
	std::filesystem::path found;
	for (const auto &entry : std::filesystem::directory_iterator(recordings))
		found = entry.path();
	return found;
}
