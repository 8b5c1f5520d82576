// An ini file that held lines its parser could not take is copied aside as read before the program
// writes over it, and the user is told where the copy is.
#pragma once

#include <filesystem>

struct config;
typedef struct config config_t;
class QWidget;

// The copy's path ("<file>.invalid", or a numbered name when that is taken), or empty when the
// config lost nothing or the copy failed (both logged).
std::filesystem::path KeepUnparsedConfigAside(config_t *config, const std::filesystem::path &file);

// The box that names the file and its copy.
void ShowConfigKeptAside(QWidget *parent, const std::filesystem::path &file, const std::filesystem::path &kept);
