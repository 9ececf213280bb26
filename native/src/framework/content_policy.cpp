#include "framework/content_policy.hpp"

#include <algorithm>

namespace halvoren::framework {

std::vector<std::string>* ContentPolicy::find(std::string_view name) {
    auto it = std::ranges::find_if(directives, [&](const auto& d) { return d.first == name; });
    return it == directives.end() ? nullptr : &it->second;
}

void ContentPolicy::add_source(std::string_view directive, std::string source) {
    auto* sources = find(directive);
    if (!sources) sources = &directives.emplace_back(std::string(directive), std::vector<std::string>{}).second;
    if (std::ranges::find(*sources, source) == sources->end()) sources->push_back(std::move(source));
}

std::string ContentPolicy::to_string() const {
    std::string out;
    for (const auto& [name, sources] : directives) {
        if (!out.empty()) out += "; ";
        out += name;
        for (const auto& s : sources) {
            out += ' ';
            out += s;
        }
    }
    return out;
}

}  // namespace halvoren::framework
