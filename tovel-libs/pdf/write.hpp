// The layer every export goes through to the PDF writer: creating a writer
// document with its settings and metadata, finishing it into bytes, making
// embeddable fonts, checking a version against a conformance profile, and
// containing a fault inside an export.
#pragma once

#include <cstdint>
#include <exception>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "tovel-libs/pdf/document.hpp"

namespace tovel_pdf::write {

inline constexpr std::size_t kMaxFontBytes = 536'870'912;
inline constexpr std::size_t kMaxVariationCoordinates = 256;
// The longest fault message kept, in characters.
inline constexpr std::size_t kMaxFaultChars = 1024;

struct WriteError {
    enum class Kind : std::uint8_t {
        Configuration,
        Finish,
        Internal,
        FontTooLarge,
        BadVariation,
        FontAllocation,
        FontUnreadable,
    };
    Kind kind = Kind::Internal;
    // The writer's diagnostic (Configuration, Finish) or the fault's message (Internal).
    std::string message;

    [[nodiscard]] static WriteError internal(std::string message) { return {Kind::Internal, std::move(message)}; }
    [[nodiscard]] std::string text() const;
    friend bool operator==(const WriteError&, const WriteError&) = default;
};

// A version and a conformance profile that can be combined.
struct Configuration {
    PdfVersion version = PdfVersion::V17;
    std::optional<ConformanceProfile> profile;
};
[[nodiscard]] std::expected<Configuration, WriteError> configuration(PdfVersion version,
                                                                    std::optional<ConformanceProfile> profile);

struct WriterSettings {
    Configuration configuration;
    bool compress_content_streams = true;
    std::optional<std::vector<std::uint8_t>> cmyk_profile;
    bool svg_glyphs_as_bitmaps = false;
    // Transparency groups blend in DeviceCMYK (PDF/X-4, a CMYK blend space), else DeviceRGB.
    bool cmyk_groups = false;
};

struct DocumentInfo {
    std::string creator;
    std::string producer;
    std::vector<std::string> authors;
    std::vector<std::string> keywords;
    std::optional<std::string> title;
    std::optional<std::string> subject;
    std::optional<PdfDateTime> created;
};

class Writer {
public:
    [[nodiscard]] static Writer new_with_language(WriterSettings settings, const DocumentInfo& info,
                                                  std::optional<std::string> language);
    Writer(Writer&&) noexcept = default;
    Writer& operator=(Writer&&) noexcept = default;

    // The writer document, to add pages to.
    Document& document() { return *document_; }
    [[nodiscard]] std::expected<std::vector<std::uint8_t>, WriteError> finish() &&;

private:
    explicit Writer(std::unique_ptr<Document> document) : document_(std::move(document)) {}
    std::unique_ptr<Document> document_;
};

// A face ready to be embedded: the font bytes (a shared copy), the face's
// index in a collection and its variation coordinates.
struct FontData;
class Font {
public:
    [[nodiscard]] const std::vector<std::uint8_t>& bytes() const;
    [[nodiscard]] std::uint32_t index() const;
    [[nodiscard]] const std::vector<std::pair<std::uint32_t, float>>& coordinates() const;
    [[nodiscard]] std::uint32_t glyph_count() const;
    [[nodiscard]] std::uint32_t units_per_em() const;
    // The program to draw glyphs with.
    [[nodiscard]] FontRef program() const;

private:
    friend std::expected<Font, WriteError> font(std::span<const std::uint8_t>, std::uint32_t,
                                                std::optional<std::span<const std::pair<std::uint32_t, float>>>);
    std::shared_ptr<const FontData> data_;
};

// Coordinates are (axis tag, value) pairs.
[[nodiscard]] std::expected<Font, WriteError> font(
    std::span<const std::uint8_t> data, std::uint32_t index,
    std::optional<std::span<const std::pair<std::uint32_t, float>>> coordinates = std::nullopt);

// A standard sRGB ICC profile (empty when it can't be made).
[[nodiscard]] std::vector<std::uint8_t> srgb_profile();

// A fault's message as kept: its first kMaxFaultChars characters.
[[nodiscard]] std::string fault_message(std::string_view text);

// Runs an export body; a fault that unwinds out of it becomes the body's
// error type made from WriteError::Internal with the fault's message.
template <class F>
auto guard(F&& body) -> decltype(body()) {
    using Result = decltype(body());
    using Error = typename Result::error_type;
    try {
        return std::forward<F>(body)();
    } catch (const std::exception& fault) {
        return std::unexpected(Error(WriteError::internal(fault_message(fault.what()))));
    } catch (const char* fault) {
        return std::unexpected(Error(WriteError::internal(fault_message(fault != nullptr ? fault : ""))));
    } catch (const std::string& fault) {
        return std::unexpected(Error(WriteError::internal(fault_message(fault))));
    } catch (...) {
        return std::unexpected(Error(WriteError::internal("non-string panic payload")));
    }
}

}  // namespace tovel_pdf::write
