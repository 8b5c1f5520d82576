// Applying a three-file theme chain of about 400 variables and 3000 rule lines, against Qt's own
// setStyleSheet of the finished sheet on the same widgets; the target is under 100 ms.
#include "bench/frontend/bench-program.hpp"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

// The theme files are generated as text, written to a fresh configuration folder and applied once
// through the program's SetTheme, naming only the last theme of the chain. The style sheet that
// results is kept. One case then repeats SetTheme, while the other gives Qt the kept sheet, so the
// gap between them is the program's own work on the chain. Both share one held BenchApp and its
// widgets.
const char *const deepest_id = "bench.Chain.Two";

// Variables of every kind: colours, sizes, numbers, aliases and expressions over earlier ones.
std::string variables(const std::string &prefix, int count)
{
	std::string text;
	for (int i = 0; i < count; i++) {
		const std::string name = "--" + prefix + std::to_string(i);
		// References only point back, and to a fitting kind: 7 aliases colour 5, while 8 and 9
		// compute from size 6.
		switch (i % 5) {
		case 0:
			// The sum stays between 100000 and 899999, so it always has the six digits of a
			// colour; i = 5 gives #100185.
			text += name + ": #" + std::to_string(100000 + i * 37 % 800000) + ";\n";
			break;
		case 1:
			text += name + ": " + std::to_string(i % 13 + 1) + "px;\n";
			break;
		case 2:
			text += name + ": var(--" + prefix + std::to_string(i - 2) + ");\n";
			break;
		case 3:
			text += name + ": calc(var(--" + prefix + std::to_string(i - 2) + ") * 1.5);\n";
			break;
		default:
			text += name + ": max(var(--" + prefix + std::to_string(i - 3) + "), 2px);\n";
			break;
		}
	}
	return text;
}

// Rules of five lines each that refer to the variables.
std::string rules(const std::string &prefix, int variable_count, int line_count)
{
	std::string text;
	for (int i = 0; i < line_count / 5; i++) {
		// Keeps every reference inside the file's own variables and needs more than five of them.
		// With 200, i = 40 gives 200 % 195 = 5, so the rule uses colour 5, size 6 and expression
		// 8.
		const int base = i * 5 % (variable_count - 5);
		const int colour = base - base % 5;
		text += "QWidget#w" + prefix + std::to_string(i) + " {\n";
		text += "    color: var(--" + prefix + std::to_string(colour) + ");\n";
		text += "    padding: var(--" + prefix + std::to_string(colour + 1) + ");\n";
		text += "    margin: var(--" + prefix + std::to_string(colour + 3) + ");\n";
		text += "}\n";
	}
	return text;
}

// An empty `extends` makes a root theme. Each file gets its own prefix, so no theme overrides
// another's variables.
std::string theme_file(const std::string &id, const std::string &extends, const std::string &prefix, int variable_count,
		       int line_count)
{
	std::string text = "@VUKThemeMeta {\n    name: '" + id + "';\n    id: '" + id + "';\n";
	if (!extends.empty())
		text += "    extends: '" + extends + "';\n";
	text += "}\n@VUKThemeVars {\n" + variables(prefix, variable_count) + "}\n";
	return text + rules(prefix, variable_count, line_count);
}

struct BenchApp : vuk_bench::HeldApplication {
	BenchApp()
	{
		// There is no flag for a failed setup here, so the program ends rather than time something
		// else.
		if (config.path.empty())
			std::abort();
		const fs::path themes = fs::path(config.path) / "vuk-studio/themes";
		fs::create_directories(themes);
		// Each temporary stream is closed at the end of its statement, so the files are complete
		// before the application starts.
		std::ofstream(themes / "chain-base.vbt") << theme_file("bench.Chain", "", "b", 200, 2000);
		std::ofstream(themes / "chain-one.vvt") << theme_file("bench.Chain.One", "bench.Chain", "o", 120, 500);
		std::ofstream(themes / "chain-two.vvt") << theme_file(deepest_id, "bench.Chain.One", "t", 80, 500);

		app = vuk_bench::make_bench_app(vuk_bench::BenchDisplay::offscreen);
		app->AppInit();

		window = std::make_unique<QWidget>();
		auto *layout = new QVBoxLayout(window.get());
		for (int i = 0; i < 4; i++) {
			layout->addWidget(new QPushButton("button"));
			layout->addWidget(new QComboBox);
			layout->addWidget(new QLabel("label"));
		}
		// Qt polishes a widget when it is first shown, and this window never is. Unpolished
		// widgets would be passed over when the application's sheet changes, and both cases would
		// look too quick.
		for (QWidget *child : window->findChildren<QWidget *>())
			child->ensurePolished();
		if (!app->SetTheme(deepest_id))
			std::abort();
		sheet = app->styleSheet();
	}
	~BenchApp() override
	{
		// Widgets must be gone before the application object is.
		window.reset();
		app.reset();
	}

	vuk_bench::FreshConfigFolder config{"vuk-theme-bench"};
	std::unique_ptr<VUKApp> app;
	std::unique_ptr<QWidget> window;
	QString sheet;
};

BenchApp &bench_app()
{
	return vuk_bench::hold_application<BenchApp>();
}

void BM_set_theme_chain(benchmark::State &state)
{
	BenchApp &bench = bench_app();
	for (auto _ : state)
		benchmark::DoNotOptimize(bench.app->SetTheme(deepest_id));
}

void BM_qt_set_style_sheet(benchmark::State &state)
{
	BenchApp &bench = bench_app();
	for (auto _ : state) {
		// The theme clears the sheet first too.
		bench.app->setStyleSheet(QString());
		bench.app->setStyleSheet(bench.sheet);
	}
}

} // namespace

BENCHMARK(BM_set_theme_chain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_qt_set_style_sheet)->Unit(benchmark::kMillisecond);

[[maybe_unused]] const bool set_theme_ratios =
	vuk_bench::add_ratios({{"BM_set_theme_chain", "BM_qt_set_style_sheet", "under 100 ms, read"}});
