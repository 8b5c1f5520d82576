// What the importers' tests share: fixture paths, a temporary folder to write foreign files into,
// and comparing documents as compact JSON text.
#pragma once

#include "app/json-value.hpp"
#include "support/frontend/temp-folder.hpp"
#include "support/test-paths.hpp"
#include "support/joined.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

inline std::string ImporterFixture(const std::string &name)
{
	return vuk_test::joined({test_paths::fixtures, "/importers/", name});
}

inline std::string ImporterFixturesFolder()
{
	return vuk_test::joined({test_paths::fixtures, "/importers"});
}

// The compact text of a JSON text, so that expected documents can be written readably.
inline std::string CompactJson(const std::string &text)
{
	std::string error;
	const Json value = Json::parse(text, error);
	EXPECT_EQ(error, "") << text;
	return value.dump();
}

// Every "@FOLDER@" of the text replaced by the folder.
inline std::string WithFolder(std::string text, const std::string &folder)
{
	for (size_t found = text.find("@FOLDER@"); found != std::string::npos; found = text.find("@FOLDER@"))
		text.replace(found, 8, folder);
	return text;
}

class ImporterFilesTest : public ::testing::Test {
      protected:
	std::string Write(const std::string &name, const std::string &contents)
	{
		const std::filesystem::path path = folder.path / name;
		std::filesystem::create_directories(path.parent_path());
		std::ofstream(path, std::ios::binary) << contents;
		return path.string();
	}
	std::string Folder() const { return folder.path.string(); }

	TempFolder folder{"vuk-importers"};
};
