/*
 * Turns a request path into a finished answer: the path is decoded, matched against a short list
 * of candidate keys, and the entry's bytes are loaded with a media type. For HTML under a
 * non-empty policy, nonce placeholders in the page are replaced by random numbers, and the same
 * numbers go into a copy of the policy. Page and policy text must therefore travel together in one
 * answer. The shared table and policy are read through const references, and whatever changes is
 * local to the call.
 */
#include "framework/page_request.hpp"

#include "framework/media_type.hpp"

#include <glib.h>
#include <sodium.h>

#include <algorithm>

namespace halvoren::framework {

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Copies well-formed UTF-8 sequences and replaces each ill-formed one with U+FFFD.
std::string valid_utf8(std::string_view s) {
    std::string out;
    const char* p = s.data();
    const char* end = s.data() + s.size();
    // Each round copies the valid run up to next, where validation stopped. A bad lead byte and
    // the continuation bytes after it become one mark: E2 82 41 gives U+FFFD and then "A".
    while (p < end) {
        const char* next = nullptr;
        if (g_utf8_validate(p, end - p, &next)) {
            out.append(p, end);
            break;
        }
        out.append(p, next);
        if (next < end && *next == '\0') {  // NUL is a valid character for us, not an end
            out += '\0';
            p = next + 1;
            continue;
        }
        out += "\xEF\xBF\xBD";
        p = next + 1;
        while (p < end && (static_cast<unsigned char>(*p) & 0xC0) == 0x80) ++p;
    }
    return out;
}

std::uint64_t fresh_nonce() {
    std::uint64_t n = 0;
    randombytes_buf(&n, sizeof n);
    return n;
}

// Replaces each placeholder with its own nonce; answers the nonces used.
std::vector<std::string> stamp_nonces(std::string& page, std::string_view placeholder) {
    std::vector<std::string> nonces;
    // The search resumes behind the inserted number, so inserted text is not scanned again. Two
    // placeholders yield two different nonces, returned in page order.
    for (std::size_t pos = 0; (pos = page.find(placeholder, pos)) != std::string::npos;) {
        nonces.push_back(std::to_string(fresh_nonce()));
        page.replace(pos, placeholder.size(), nonces.back());
        pos += nonces.back().size();
    }
    return nonces;
}

void admit(ContentPolicy& policy, std::string_view directive, const std::vector<std::string>& nonces,
           const std::vector<CspHash>& hashes, bool script) {
    bool any_hash = std::ranges::any_of(hashes, [&](const CspHash& h) { return h.script == script; });
    // With nothing to list the directive stays as configured. This matters because browsers ignore
    // 'unsafe-inline' in a directive once it lists a nonce or a hash.
    if (nonces.empty() && !any_hash) return;
    policy.add_source(directive, "'self'");
    for (const auto& n : nonces) policy.add_source(directive, "'nonce-" + n + "'");
    for (const auto& h : hashes)
        if (h.script == script) policy.add_source(directive, h.source);
}

}  // namespace

std::string percent_decode(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        int hi, lo;
        // A "%" without two hex digits behind it is kept as it stands. Decoding is a single pass,
        // so "%2541" becomes "%41" and not "A".
        if (in[i] == '%' && i + 2 < in.size() && (hi = hex_value(in[i + 1])) >= 0 &&
            (lo = hex_value(in[i + 2])) >= 0) {
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            out += in[i];
        }
    }
    // Validation waits for the whole string because one character can span several escapes, as in
    // "%C3%A9".
    return valid_utf8(out);
}

std::expected<PageAnswer, std::string> answer_page_request(std::string_view path, const AssetTable& assets,
                                                           const ContentPolicy& policy) {
    if (path.ends_with('/')) path.remove_suffix(1);
    std::string decoded = percent_decode(path);
    std::string key = decoded.empty() ? "index.html" : decoded;
    if (key.starts_with('/')) key.erase(0, 1);
    key.insert(0, "/");

    std::string found;
    // The first match wins. "/about/" arrives here as "/about" and tries "/about", "/about.html",
    // "/about/index.html" and last "/index.html", so an unknown path gets the start page if the
    // table has one.
    for (const std::string& candidate : {key, key + ".html", key + "/index.html", std::string("/index.html")}) {
        if (assets.compressed(candidate)) {
            found = candidate;
            break;
        }
    }
    if (found.empty()) return std::unexpected("asset not found: " + key);

    auto bytes = *assets.get(found);
    if (!bytes) return std::unexpected(bytes.error());

    PageAnswer answer{found, std::move(*bytes), media_type_for(found, *bytes), std::nullopt};
    if (found.ends_with(".html") && !policy.empty()) {
        std::string page(answer.body.begin(), answer.body.end());
        auto hashes = assets.hashes(found);
        // Nonces belong to one answer, so they are added to a copy; the caller's policy must not
        // collect them.
        ContentPolicy stamped = policy;
        admit(stamped, "script-src", stamp_nonces(page, script_nonce_placeholder), hashes, true);
        admit(stamped, "style-src", stamp_nonces(page, style_nonce_placeholder), hashes, false);
        answer.body.assign(page.begin(), page.end());
        answer.content_policy = stamped.to_string();
    }
    return answer;
}

}  // namespace halvoren::framework
