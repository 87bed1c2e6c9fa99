/*
 * Turns caller settings and font bytes into the objects an export works with, reporting refusals
 * as WriteError values. An export usually passes a version through configuration(), builds a
 * Writer from the result, fills its document and ends with finish(), which uses the Writer up.
 * Fonts take a separate path: font() copies and probes the bytes once, and the resulting Font
 * hands out views of that one shared program. fault_message() serves guard() in the header, which
 * turns exceptions into Internal errors.
 */
#include "tovel-libs/pdf/write.hpp"

#include <cmath>
#include <new>

#include <fmt/format.h>
#include <hb.h>

#include "base/utf8.hpp"
#include "tovel-libs/pdf/fontembed.hpp"

namespace tovel_pdf::write {

// The three font kinds with fixed wording and FontTooLarge ignore message, which is why font()
// leaves it empty.
std::string WriteError::text() const {
    switch (kind) {
        case Kind::Configuration:
        case Kind::Finish: return message;
        case Kind::Internal: return fmt::format("PDF export failed internally: {}", message);
        case Kind::FontTooLarge: return fmt::format("font exceeds the {}-byte embedding limit", kMaxFontBytes);
        case Kind::BadVariation:
            return fmt::format("font variation coordinates must be finite and number at most {}",
                               kMaxVariationCoordinates);
        case Kind::FontAllocation: return "font data could not be allocated";
        case Kind::FontUnreadable: return "font could not be read for embedding";
    }
    // Reached only if kind holds a value outside the enumerators.
    return message;
}

// Without a profile every version is accepted. With one, the pair must match: A2b with V17 passes,
// while A2b with V20 returns a Configuration error naming both.
std::expected<Configuration, WriteError> configuration(PdfVersion version, std::optional<ConformanceProfile> profile) {
    if (profile) {
        // Starts false, so a profile value that no case handles is refused.
        bool allowed = false;
        switch (*profile) {
            case ConformanceProfile::A1a:
            case ConformanceProfile::A1b: allowed = version == PdfVersion::V14; break;
            case ConformanceProfile::A2a:
            case ConformanceProfile::A2b:
            case ConformanceProfile::A2u:
            case ConformanceProfile::A3a:
            case ConformanceProfile::A3b:
            case ConformanceProfile::A3u: allowed = version != PdfVersion::V20; break;
            case ConformanceProfile::A4:
            case ConformanceProfile::A4e:
            case ConformanceProfile::A4f: allowed = version == PdfVersion::V20; break;
        }
        if (!allowed) {
            return std::unexpected(WriteError{WriteError::Kind::Configuration,
                                              fmt::format("PDF {} cannot be written as {}", version_text(version),
                                                          profile_name(*profile))});
        }
    }
    return Configuration{version, profile};
}

namespace {

// An empty list gives nullopt rather than an empty string; {"A", "B"} gives "A, B".
std::optional<std::string> joined_or_none(const std::vector<std::string>& parts) {
    if (parts.empty()) return std::nullopt;
    std::string out;
    for (const std::string& part : parts) {
        // Tests the output, not the position, so leading empty parts add no separator.
        if (!out.empty()) out += ", ";
        out += part;
    }
    return out;
}

std::optional<std::string> text_or_none(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    return text;
}

}  // namespace

// Empty texts and lists are left unset in the metadata instead of being written as empty strings.
// info is copied from, whereas settings is taken by value so that the CMYK profile bytes can be
// moved, not duplicated.
Writer Writer::new_with_language(WriterSettings settings, const DocumentInfo& info, std::optional<std::string> language) {
    Metadata meta;
    meta.title = text_or_none(info.title);
    meta.subject = text_or_none(info.subject);
    if (!info.creator.empty()) meta.creator = info.creator;
    if (!info.producer.empty()) meta.producer = info.producer;
    meta.authors = joined_or_none(info.authors);
    meta.keywords = joined_or_none(info.keywords);
    meta.created = info.created;
    meta.language = text_or_none(language);
    Settings doc_settings;
    doc_settings.version = settings.configuration.version;
    doc_settings.profile = settings.configuration.profile;
    doc_settings.compress_content_streams = settings.compress_content_streams;
    doc_settings.cmyk_groups = settings.cmyk_groups;
    doc_settings.cmyk_profile = std::move(settings.cmyk_profile);
    doc_settings.svg_glyphs_as_bitmaps = settings.svg_glyphs_as_bitmaps;
    return Writer(std::make_unique<Document>(std::move(doc_settings), std::move(meta)));
}

std::expected<std::vector<std::uint8_t>, WriteError> Writer::finish() && {
    // Taking the document out first leaves the Writer empty even when finishing fails. A second
    // finish() then gets an error, and document() must not be called any more.
    std::unique_ptr<Document> doc = std::move(document_);
    if (!doc) return std::unexpected(WriteError{WriteError::Kind::Finish, "the document was already finished"});
    auto bytes = std::move(*doc).finish();
    if (!bytes) return std::unexpected(WriteError{WriteError::Kind::Finish, bytes.error()});
    return std::move(*bytes);
}

// --- fonts ------------------------------------------------------------------------

struct FontData : FontProgram {};

// These accessors dereference data_, which only font() sets, so a default-constructed Font must
// not be asked. The returned references last as long as the shared data.
const std::vector<std::uint8_t>& Font::bytes() const { return data_->bytes; }
std::uint32_t Font::index() const { return data_->index; }
const std::vector<std::pair<std::uint32_t, float>>& Font::coordinates() const { return data_->coordinates; }
std::uint32_t Font::glyph_count() const { return data_->glyphs; }
std::uint32_t Font::units_per_em() const { return data_->upem; }
FontRef Font::program() const { return data_; }

std::expected<Font, WriteError> font(std::span<const std::uint8_t> data, std::uint32_t index,
                                     std::optional<std::span<const std::pair<std::uint32_t, float>>> coordinates) {
    // Checked before copying, so an oversized input costs no allocation. The limit also keeps the
    // size within the unsigned length HarfBuzz takes below.
    if (data.size() > kMaxFontBytes) return std::unexpected(WriteError{WriteError::Kind::FontTooLarge, {}});
    if (coordinates) {
        const bool finite = std::all_of(coordinates->begin(), coordinates->end(),
                                        [](const auto& c) { return std::isfinite(c.second); });
        // The count limit is inclusive: 256 coordinates pass, 257 fail. NaN and infinities are
        // refused; axis tags are not examined.
        if (coordinates->size() > kMaxVariationCoordinates || !finite) {
            return std::unexpected(WriteError{WriteError::Kind::BadVariation, {}});
        }
    }
    std::shared_ptr<FontData> shared;
    try {
        shared = std::make_shared<FontData>();
        shared->bytes.assign(data.begin(), data.end());
        if (coordinates) shared->coordinates.assign(coordinates->begin(), coordinates->end());
    } catch (const std::bad_alloc&) {
        return std::unexpected(WriteError{WriteError::Kind::FontAllocation, {}});
    }
    // Read-only mode makes the blob borrow shared->bytes, so the vector must not be resized or
    // freed before the blob is destroyed.
    shared->index = index;
    // Readable: HarfBuzz finds the face and it has glyphs and an em.
    hb_blob_t* blob = hb_blob_create_or_fail(reinterpret_cast<const char*>(shared->bytes.data()),
                                             static_cast<unsigned>(shared->bytes.size()), HB_MEMORY_MODE_READONLY,
                                             nullptr, nullptr);
    if (blob == nullptr) return std::unexpected(WriteError{WriteError::Kind::FontUnreadable, {}});
    // Indexes count from zero, so a single-face file accepts only 0. A larger index skips the
    // probe and leaves glyphs at its initial value for the check below.
    if (index < hb_face_count(blob)) {
        hb_face_t* face = hb_face_create(blob, index);
        shared->glyphs = hb_face_get_glyph_count(face);
        shared->upem = hb_face_get_upem(face);
        hb_face_destroy(face);
    }
    hb_blob_destroy(blob);
    if (shared->glyphs == 0 || fontembed::unembeddable(shared->bytes, index)) {
        return std::unexpected(WriteError{WriteError::Kind::FontUnreadable, {}});
    }
    Font out;
    // From here the program is reachable only as const, so copies of the Font can share it without
    // seeing changes.
    out.data_ = std::move(shared);
    return out;
}

std::string fault_message(std::string_view text) {
    // The limit counts characters but substr takes bytes, hence the conversion; cutting at 1024
    // bytes could split a multi-byte character.
    const std::size_t end = base::utf8::offset_of_char(text, kMaxFaultChars);
    return std::string(text.substr(0, end));
}

}  // namespace tovel_pdf::write
