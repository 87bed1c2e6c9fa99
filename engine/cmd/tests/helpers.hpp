// Shared pieces of the command modules' tests.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "base/json/text.hpp"
#include "engine/cmd/registry.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace engine_cmd_test {

using base::json::Value;
using velmora_engine::DocState;
using velmora_engine::Session;
namespace cmd = velmora_engine::cmd;

inline Value json(std::string_view text) {
    auto v = base::json::parse(text);
    EXPECT_TRUE(v.has_value()) << text;
    return v ? *v : Value();
}

inline std::string error_text(const cmd::Result& r) { return r ? std::string("(success)") : r.error().text(); }

inline velmora_engine::Document one_page_document() {
    auto doc = velmora_engine::Document::make(velmora_doc::build::NewDocument{});
    EXPECT_TRUE(doc.has_value());
    return doc ? std::move(*doc) : velmora_engine::Document();
}

// A fixture document of engine/cmd/tests/data read from its JSON.
inline velmora_engine::Document fixture_document(std::string_view file) {
    std::ifstream in(std::string(VELMORA_TEST_DATA) + "/" + std::string(file), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    auto doc = velmora_engine::Document::from_json(json(bytes.str()));
    EXPECT_TRUE(doc.has_value()) << file;
    return doc ? std::move(*doc) : velmora_engine::Document();
}

inline Session session_with_document() {
    Session s = velmora_engine::new_session();
    s.add_document(DocState(one_page_document()));
    return s;
}

}  // namespace engine_cmd_test
