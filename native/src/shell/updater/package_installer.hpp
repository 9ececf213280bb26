#pragma once
// Puts a verified package on disk and has the system's package manager install it.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

namespace halvoren::updater {

// Blocking. Creates the directory with its parents and writes the file, replacing
// one of that name. Fails with the file system's error text.
std::expected<void, std::string> write_package(const std::filesystem::path& file, std::span<const uint8_t> bytes);

// Blocking. Runs `pkexec rpm -U --nosignature FILE` (the signature was checked
// before the file was written) and waits for it. Fails with the system's text when
// it cannot start, with its standard error when it ends with another status than 0.
std::expected<void, std::string> run_rpm_upgrade(const std::filesystem::path& file);

// Blocking. Runs `pkexec dpkg -i FILE`, with the same outcomes as run_rpm_upgrade.
std::expected<void, std::string> run_deb_install(const std::filesystem::path& file);

// Blocking. Replaces the program file at the absolute path file (an AppImage) with bytes,
// made executable, in one rename. Fails with the file system's error text.
std::expected<void, std::string> replace_program_file(const std::filesystem::path& file,
                                                      std::span<const uint8_t> bytes);

}  // namespace halvoren::updater
