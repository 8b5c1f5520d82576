// Theme files as the program finds and applies them: the metadata block of a base theme or a
// variant, the variables block, and the style sheet and palette built from both.
#include "app/themes/theme-parser.hpp"
#include "app/themes/theme-style.hpp"
#include "fuzz-input.hpp"
#include "input-file.hpp"
#include "quiet-logs.hpp"

#include <QPalette>

#include <iterator>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static const char *const names[] = {"Fuzz.vbt", "Fuzz.vvt", "Fuzz.vha"};
	vuk_fuzz::quiet_libvuk_logs();
	vuk_fuzz::FuzzInput input(data, size);
	const uint8_t choice = input.byte();
	const auto bytes = input.rest();
	const std::string path = vuk_fuzz::input_file(names[choice % std::size(names)], bytes.data(), bytes.size());
	(void)ParseThemeMeta(QString::fromStdString(path));

	const std::string text(vuk_fuzz::as_text(bytes));
	ThemeVariables variables;
	for (ThemeVariable &variable : ParseThemeVariables(text.c_str()))
		variables.insert(variable.name, std::move(variable));
	(void)BuildThemeStyleSheet(variables, {QString::fromStdString(text)});
	(void)BuildThemePalette(variables, QPalette());
	return 0;
}
