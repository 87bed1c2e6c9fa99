// The error of IDML import: the package is not one, one of its parts cannot be
// read, or the document it makes is not sound.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace velmora_idml {

struct IdmlError {
    enum class Kind : std::uint8_t {
        NotPackage,  // "not an IDML package: {text}"
        Part,        // "IDML part {part}: {text}"
        Invalid,     // "invalid IDML document: {text}"
    };
    Kind kind = Kind::Invalid;
    std::string part;
    std::string message;

    static IdmlError not_package(std::string message) { return {Kind::NotPackage, {}, std::move(message)}; }
    static IdmlError in_part(std::string part, std::string message) {
        return {Kind::Part, std::move(part), std::move(message)};
    }
    static IdmlError invalid(std::string message) { return {Kind::Invalid, {}, std::move(message)}; }

    [[nodiscard]] std::string text() const;

    friend bool operator==(const IdmlError&, const IdmlError&) = default;
};

}  // namespace velmora_idml
