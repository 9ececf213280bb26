// A path or address from the page against the scopes. The file scope runs over a small real tree
// with a link leading out and a link to nowhere: whatever it admits must lie under a scope root once
// the system resolves it, and must not pass through either link.
#include "framework/acl/fetch_reach.hpp"
#include "framework/acl/fs_scope.hpp"
#include "framework/acl/url_scope.hpp"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

using namespace halvoren::framework;
namespace fs = std::filesystem;

namespace {
fs::path root;
std::unique_ptr<acl::FsScope> scope;
std::unique_ptr<acl::UrlScope> urls;
std::unique_ptr<acl::FetchReach> reach;

bool under(const fs::path& path, const fs::path& base) {
    auto rel = path.lexically_relative(base);
    return !rel.empty() && *rel.begin() != "..";
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    root = fs::temp_directory_path() / ("scope-fuzz-" + std::to_string(::getpid()));
    fs::create_directories(root / "data" / "halvoren" / "downloads");
    fs::create_directories(root / "outside");
    fs::create_directory_symlink(root / "outside", root / "data" / "leak");
    fs::create_symlink(root / "outside" / "missing", root / "data" / "dangling");
    root = fs::canonical(root);
    scope = std::make_unique<acl::FsScope>(std::vector<std::string>{"$APPLOCALDATA", "$APPLOCALDATA/**"},
                                           acl::ScopeDirectories{root / "data", root / "config", root / "data", root / "dl"});
    urls = std::make_unique<acl::UrlScope>(std::vector<std::string>{"https://*", "http://*", "mailto:*", "tel:*"});
    reach = std::make_unique<acl::FetchReach>(ContentPolicy{
        {{"connect-src", {"'self'", "ipc:", "http://localhost:*", "https://api.example", "https://*.store.example"}}}});
    std::atexit([] { fs::remove_all(root); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    (void)urls->check(text);
    (void)reach->admits(text);
    // Page paths are given absolute; half the inputs are rooted in the tree so that they get deep.
    std::string path = (size && (data[0] & 1)) ? (root / "data").string() + "/" + text.substr(1) : text;
    auto admitted = scope->check(path);
    if (!admitted) return 0;
    if (!under(*admitted, root / "data") && *admitted != root / "data") std::abort();
    if (under(*admitted, root / "outside") || under(*admitted, root / "data" / "leak") ||
        under(*admitted, root / "data" / "dangling") || *admitted == root / "data" / "dangling")
        std::abort();
    return 0;
}
