#pragma once
// Whole-tree file work on paths that the file scope resolved, done with *at calls from directory
// descriptors so that no symbolic link is ever followed: a link swapped in after the check is met as
// a link (removed as itself, or refused), never walked through.
#include "framework/acl/no_link_open.hpp"

#include <sys/stat.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <system_error>

namespace halvoren::framework::acl {

// Why a file was refused beyond what the system says.
enum class FileRefusal { not_regular = 1, too_large, same_file, too_deep };
const std::error_category& file_refusal_category();
std::error_code make_error_code(FileRefusal refusal);

// The calling thread's errno as an error code.
std::error_code last_error();

// A regular file opened for reading. The open never blocks (a pipe or device is opened without
// waiting for a writer, then refused), and the size is the one of the open file.
struct RegularFile {
    UniqueFd fd;
    struct stat status;
};
std::expected<RegularFile, std::error_code> open_regular_file(const std::filesystem::path& resolved);

// A child directory of dir, not following a link.
std::expected<UniqueFd, std::error_code> open_directory_at(int dir, const char* name);

// Creates the directory and its missing parents, walking down from the root; an existing
// directory is fine, a link on the way fails.
std::expected<void, std::error_code> make_directories_without_links(const std::filesystem::path& resolved);

// Removes name in dir and, for a directory, everything below it; links are removed, not followed.
// Trees deeper than max_depth are refused part-way.
constexpr int max_tree_depth = 256;
std::expected<void, std::error_code> remove_tree_at(int dir, const char* name, int max_depth = max_tree_depth);
std::expected<void, std::error_code> remove_tree_without_links(const std::filesystem::path& resolved);

// The status of the path itself: a link swapped in is described as a link.
std::expected<struct stat, std::error_code> status_without_links(const std::filesystem::path& resolved);

}  // namespace halvoren::framework::acl

template <>
struct std::is_error_code_enum<halvoren::framework::acl::FileRefusal> : std::true_type {};
