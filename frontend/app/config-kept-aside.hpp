// An ini file that held lines its parser could not take is copied aside as read before the program
// writes over it, and the user is told where the copy is and which lines were lost.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

struct config;
typedef struct config config_t;
class QWidget;

struct ConfigKeptAside {
	std::filesystem::path file;
	// "<file>.invalid", or a numbered name when that is taken.
	std::filesystem::path kept;
	// Numbers (from 1) of the lines that could not be read.
	std::vector<size_t> lostLines;
};

// Empty when the config lost nothing or the copy failed (both logged).
std::optional<ConfigKeptAside> KeepUnparsedConfigAside(config_t *config, const std::filesystem::path &file);

// The box that names the file, its lost lines and its copy.
void ShowConfigKeptAside(QWidget *parent, const ConfigKeptAside &kept);
