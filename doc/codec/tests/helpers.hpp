// Helpers of the codecs' tests: the fixtures of tests/data, and documents read
// and written as JSON text.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

#include "base/json/text.hpp"
#include "base/testing/json_testing.hpp"
#include "doc/document/tests/helpers.hpp"

namespace velmora_doc::testing {

// The bytes of a file of tests/data.
inline std::string data_file(std::string_view name) {
    std::ifstream in(std::string(VELMORA_TEST_DATA) + "/" + std::string(name), std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The document as the pretty writer writes it.
inline std::string pretty(const Document& doc) {
    auto text = doc.to_pretty_json();
    EXPECT_TRUE(text.has_value());
    return text ? *text : std::string();
}

// A document read from JSON text; the test fails when it does not read.
inline Document read_document(std::string_view text) {
    auto value = base::json::parse(text);
    EXPECT_TRUE(value.has_value());
    if (!value) return {};
    auto doc = Document::from_json(*value);
    EXPECT_TRUE(doc.has_value()) << (doc ? "" : doc.error().text());
    return doc ? std::move(*doc) : Document{};
}

// The reader's error text for JSON text, or "" when it reads.
inline std::string document_error(std::string_view text) {
    auto value = base::json::parse(text);
    if (!value) return "parse: " + value.error().text();
    auto doc = Document::from_json(*value);
    return doc ? std::string() : doc.error().text();
}

}  // namespace velmora_doc::testing
