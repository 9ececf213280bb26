// Evicting a cache's worth of files: one remove_files call for all of them against `rm` of the same
// files, in the same run, on the same disk. Prints both times and their ratio.
//   file_removal_bench [files=10000] [rounds=5]
#include "call_harness.hpp"
#include "framework/plugins/fs_remove_files.hpp"
#include "grants.hpp"
#include "temp_directory.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {
namespace fs = std::filesystem;
using namespace halvoren;
using Clock = std::chrono::steady_clock;

std::vector<std::string> fill(const fs::path& dir, int count) {
    fs::create_directories(dir);
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        auto path = (dir / ("f" + std::to_string(i) + ".bin")).string();
        // The temporary stream closes at the end of the statement, so each file is closed before
        // the next is opened.
        std::ofstream(path) << "cached bytes";
        paths.push_back(path);
    }
    return paths;
}

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double with_rm(const std::vector<std::string>& paths) {
    std::vector<char*> argv{const_cast<char*>("rm"), const_cast<char*>("-f"), const_cast<char*>("--")};
    // These pointers borrow from paths, which must stay unchanged until rm has been started.
    for (const auto& p : paths) argv.push_back(const_cast<char*>(p.c_str()));
    argv.push_back(nullptr);
    // The time covers starting the process as well as the deletions, up to the return of waitpid;
    // building the argument list is left out.
    auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, "rm", nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return ms_since(start);
}

double with_command(const test::CommandRouter& router, const std::vector<std::string>& paths) {
    // Converted before the clock starts, so building the JSON list is not counted.
    nlohmann::json list = paths;
    auto start = Clock::now();
    auto answer = test::call(router, "plugin:fs|remove_files", {{"paths", std::move(list)}});
    double took = ms_since(start);
    if (!answer || test::value(answer)["removed"] != paths.size()) std::fprintf(stderr, "remove_files did not remove every file\n");
    return took;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    // Five values give the third smallest; an even count gives the upper of the middle two, so
    // four values give index 2. v must not be empty.
    return v[v.size() / 2];
}
}  // namespace

int main(int argc, char** argv) {
    int files = argc > 1 ? std::stoi(argv[1]) : 10000;
    int rounds = argc > 2 ? std::stoi(argv[2]) : 5;
    test::TempDirectory dir("file-removal-bench");
    framework::acl::ScopeDirectories dirs{dir.path / "data", dir.path / "config", dir.path / "data", dir.path / "dl"};
    test::CommandRouter router;
    test::admit_all(router);
    // Declared after the router it is given, so it is destroyed before it.
    framework::plugins::FsRemoveFilesPlugin plugin(router, std::make_shared<framework::acl::FsScope>(config::grants().fs_scope, dirs));
    // Lies under the data directory handed to the scope, so that the granted patterns cover the
    // files.
    auto cache = dir.path / "data" / "halvoren" / "downloads";

    std::vector<double> command, rm;
    for (int round = 0; round < rounds; ++round) {
        // Both ways empty the same directory, so it is filled anew for each. fill runs before the
        // timed function is entered and is not counted.
        command.push_back(with_command(router, fill(cache, files)));
        rm.push_back(with_rm(fill(cache, files)));
    }
    double c = median(command), r = median(rm);
    std::printf("evicting %d files, median of %d rounds\n", files, rounds);
    std::printf("  remove_files (one call): %8.1f ms\n", c);
    std::printf("  rm (floor):              %8.1f ms\n", r);
    // 30 ms against 20 ms prints 1.50: above 1, the call is slower than rm.
    std::printf("  ratio:                   %8.2f x\n", c / r);
    return 0;
}
