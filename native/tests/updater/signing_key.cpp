/*
 * Makes minisign keys and signatures by running the command line tool, then hands its output files
 * back as base64 text. The constructor has to create the key pair first, because sign reads
 * key.sec from the same directory.
 */
#include "signing_key.hpp"

#include <glib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace halvoren::updater::testing {

namespace {
void run(const std::string& command) {
    // Empty standard input keeps the tool from waiting for an answer; a non-zero exit status
    // becomes an exception.
    if (std::system((command + " </dev/null >/dev/null 2>&1").c_str()) != 0)
        throw std::runtime_error("failed: " + command);
}
}  // namespace

std::string base64(const std::string& bytes) {
    // GLib allocates this text, so it is copied and then released with g_free.
    gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    std::string out(text);
    g_free(text);
    return out;
}

std::string read_text(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::filesystem::path make_temp_dir() {
    // mkdtemp replaces the X characters in place, so the string must be writable and afterwards
    // holds the real name.
    std::string pattern = (std::filesystem::temp_directory_path() / "halvoren-updater-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

SigningKey::SigningKey(std::filesystem::path dir) : dir_(std::move(dir)) {
    std::filesystem::create_directories(dir_);
    run("minisign -G -W -f -p '" + (dir_ / "key.pub").string() + "' -s '" + (dir_ / "key.sec").string() + "'");
    public_key_ = base64(read_text(dir_ / "key.pub"));
}

std::string SigningKey::sign(const std::string& data, bool legacy) const {
    const auto file = dir_ / "package";
    // The temporary stream closes at the end of this statement, so the data is on disk before
    // minisign reads it.
    std::ofstream(file, std::ios::binary) << data;
    run(std::string("minisign -S ") + (legacy ? "-l " : "") + "-t 'halvoren test release' -s '" +
        (dir_ / "key.sec").string() + "' -m '" + file.string() + "' -x '" + (dir_ / "package.minisig").string() + "'");
    return base64(read_text(dir_ / "package.minisig"));
}

}  // namespace halvoren::updater::testing
