// The error of every command: six kinds, each with a fixed display text.
#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace velmora_engine {

// Holds exactly one kind at a time. The static functions name the fields in order, which matters
// because several kinds are two plain strings that could be swapped unnoticed.
class EngineError {
public:
    struct UnknownCommand { std::string name; };
    struct Unavailable { std::string name; std::string reason; };
    struct InvalidParams { std::string name; std::string message; };
    struct NoDocument {};
    struct Doc { std::string text; };
    struct Internal { std::string name; std::string message; };
    using Kind = std::variant<UnknownCommand, Unavailable, InvalidParams, NoDocument, Doc, Internal>;

    // Not explicit, so the functions below can return a kind directly and have it converted.
    EngineError(Kind kind) : kind_(std::move(kind)) {}
    // Takes any single kind. `Kind` itself is excluded so that the constructor above handles it.
    template <class K>
        requires(std::is_constructible_v<Kind, K> && !std::is_same_v<std::remove_cvref_t<K>, Kind>)
    EngineError(K&& kind) : kind_(std::forward<K>(kind)) {}

    static EngineError unknown_command(std::string name) { return UnknownCommand{std::move(name)}; }
    static EngineError unavailable(std::string name, std::string reason) {
        return Unavailable{std::move(name), std::move(reason)};
    }
    static EngineError invalid_params(std::string name, std::string message) {
        return InvalidParams{std::move(name), std::move(message)};
    }
    static EngineError no_document() { return NoDocument{}; }
    static EngineError doc(std::string text) { return Doc{std::move(text)}; }
    static EngineError internal(std::string name, std::string message) {
        return Internal{std::move(name), std::move(message)};
    }
    // Any error of the document model (its display text is `text()`) becomes a `Doc` error.
    template <class E>
        requires requires(const E& e) { std::string(e.text()); }
    // Copies only the text, so the type of the original error is lost. An `EngineError` satisfies
    // the constraint too, and would come out as a `Doc` whatever its kind was.
    static EngineError from(const E& error) {
        return Doc{std::string(error.text())};
    }

    [[nodiscard]] const Kind& kind() const { return kind_; }
    // `K` must be one of the six kinds; another type doesn't compile.
    template <class K>
    [[nodiscard]] bool is() const { return std::holds_alternative<K>(kind_); }

    // The display text.
    [[nodiscard]] std::string text() const;

    // The index is needed beside the text: `NoDocument` and a `Doc` holding "no active document"
    // read the same but aren't equal.
    friend bool operator==(const EngineError& a, const EngineError& b) { return a.text() == b.text() && a.kind_.index() == b.kind_.index(); }

private:
    Kind kind_;
};

}  // namespace velmora_engine
