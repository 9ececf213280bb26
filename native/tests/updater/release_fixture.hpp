#pragma once
// What the installing tests share: two signing keys, a local release host, a private cache
// directory and a stand-in pkexec on PATH that records what it was asked to install.
#include "local_http_server.hpp"
#include "shell/updater/updater_settings.hpp"
#include "signing_key.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace halvoren::updater::testing {

// Notes its arguments and keeps a copy of the package (its last argument), then succeeds or,
// with FAKE_PKEXEC_REFUSE set, refuses with that text.
inline constexpr const char* fake_pkexec = R"(#!/bin/sh
printf '%s\n' "$@" > "$FAKE_PKEXEC_DIR/args"
for last in "$@"; do :; done
cp "$last" "$FAKE_PKEXEC_DIR/package"
if [ -n "$FAKE_PKEXEC_REFUSE" ]; then printf '%s' "$FAKE_PKEXEC_REFUSE" >&2; exit 126; fi
echo "installed"
)";

// Two minisign key pairs, made once per suite: ours (the build's key) and theirs.
class SigningKeysFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        keys_dir = new std::filesystem::path(make_temp_dir());
        ours = new SigningKey(*keys_dir / "ours");
        theirs = new SigningKey(*keys_dir / "theirs");
    }
    static void TearDownTestSuite() {
        delete ours;
        delete theirs;
        std::filesystem::remove_all(*keys_dir);
        delete keys_dir;
    }

    static inline std::filesystem::path* keys_dir = nullptr;
    static inline SigningKey* ours = nullptr;
    static inline SigningKey* theirs = nullptr;
};

class ReleaseFixture : public SigningKeysFixture {
protected:

    void SetUp() override {
        dir = make_temp_dir();
        std::filesystem::create_directories(dir / "bin");
        std::ofstream(dir / "bin" / "pkexec") << fake_pkexec;
        std::filesystem::permissions(dir / "bin" / "pkexec", std::filesystem::perms::owner_all);
        old_path = std::getenv("PATH");
        setenv("PATH", ((dir / "bin").string() + ":" + old_path).c_str(), 1);
        setenv("FAKE_PKEXEC_DIR", dir.c_str(), 1);
        unsetenv("FAKE_PKEXEC_REFUSE");

        settings.endpoints = {server.url("/desktop/latest-{{target}}.json"), server.url("/desktop/latest.json")};
        settings.public_key = ours->public_key();
        settings.install_kind = InstallKind::rpm;
        settings.cache_dir = dir / "cache";
    }
    void TearDown() override {
        setenv("PATH", old_path.c_str(), 1);
        std::filesystem::remove_all(dir);
    }

    bool installer_ran() const { return std::filesystem::exists(dir / "args"); }

    std::filesystem::path dir;
    std::string old_path;
    LocalHttpServer server;
    UpdaterSettings settings;
    const std::string package = std::string(500, 'R') + std::string(500, 'P');
};

}  // namespace halvoren::updater::testing
