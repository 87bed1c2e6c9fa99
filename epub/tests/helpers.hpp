// Shared helpers of the EPUB tests: sessions with the export services, the
// package's entries and the independent judges.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/json/text.hpp"
#include "base/testing/tools.hpp"
#include "base/zip/reader.hpp"
#include "engine/cmd/file.hpp"
#include "engine/cmd/registry.hpp"
#include "engine/session.hpp"
#include "epub/command.hpp"

namespace velmora_epub::testing {

inline base::json::Value params_of(std::string_view json) { return *base::json::parse(json); }

inline std::string error_of(const velmora_engine::cmd::Result& result) {
    return result ? std::string() : result.error().text();
}

// A session whose active document is `doc`, with the EPUB services installed.
inline velmora_engine::Session session_with(velmora_doc::Document doc) {
    velmora_engine::Session session = velmora_engine::new_session();
    session.add_document(velmora_engine::DocState(std::move(doc)));
    command::install(session);
    return session;
}

// A session holding the sample document.
inline velmora_engine::Session sample_session() {
    velmora_engine::Session session = velmora_engine::new_session();
    command::install(session);
    const auto made = session.execute("file.newSample", base::json::Value(base::json::Object{}));
    EXPECT_TRUE(made) << error_of(made);
    return session;
}

inline std::vector<std::uint8_t> decoded(const base::json::Value& answer) {
    const base::json::Value* b64 = answer.find("base64");
    if (b64 == nullptr || !b64->is_string()) return {};
    return velmora_engine::cmd::file::base64_decode(b64->as_string());
}

// Every entry of a package by name, in order of the archive.
inline std::vector<std::pair<std::string, std::string>> entries_of(std::span<const std::uint8_t> bytes) {
    std::vector<std::pair<std::string, std::string>> out;
    auto archive = base::zip::Archive::open(bytes);
    EXPECT_TRUE(archive);
    if (!archive) return out;
    for (const auto& entry : archive->entries()) {
        auto data = archive->read(entry, 1u << 30);
        out.emplace_back(entry.name, data ? std::string(data->begin(), data->end()) : std::string());
    }
    return out;
}

inline std::string entry(std::span<const std::uint8_t> bytes, std::string_view name) {
    for (auto& [n, text] : entries_of(bytes)) {
        if (n == name) return text;
    }
    return {};
}

// The judges' complaints about a package ("epub") or an HTML page ("html");
// none when python3 is missing.
inline std::string judged(std::string_view kind, std::span<const std::uint8_t> bytes) {
    if (!base::testing::have_tool("python3")) return {};
    base::testing::ScratchFile file(kind == "epub" ? ".epub" : ".html");
    file.write(bytes);
    return base::testing::run_tool(std::string("python3 '") + VELMORA_TEST_DATA + "/../judge_epub.py' " +
                                   std::string(kind) + " " + file.quoted())
        .value_or("judge failed to run");
}

}  // namespace velmora_epub::testing
