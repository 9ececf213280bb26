#pragma once
// A minisign key pair made with the minisign tool, to sign test packages the way
// releases are signed.
#include <filesystem>
#include <string>

namespace halvoren::updater::testing {

class SigningKey {
public:
    explicit SigningKey(std::filesystem::path dir);

    // Base64 text of the public key file, as the build stamps it.
    const std::string& public_key() const { return public_key_; }

    // Base64 text of the .minisig file for data; legacy: the plain "Ed" form.
    std::string sign(const std::string& data, bool legacy = false) const;

private:
    std::filesystem::path dir_;
    std::string public_key_;
};

std::string base64(const std::string& bytes);
std::string read_text(const std::filesystem::path& file);

// A fresh directory under the system's temporary directory.
std::filesystem::path make_temp_dir();

}  // namespace halvoren::updater::testing
