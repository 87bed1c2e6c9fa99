// The codecs of the records a story holds (anchored objects, notes, endnotes,
// index references, cross-references, tables' cells and options), its text and
// the JSON functions of its chunked lists. The story itself and its tables are
// read and written in story_json.cpp and table_json.cpp.
#include "base/json/record.hpp"
#include "doc/codec/chunked_vec_json.hpp"
#include "doc/story/anchored.hpp"
#include "doc/story/chunked_text.hpp"
#include "doc/story/endnotes.hpp"
#include "doc/story/index.hpp"
#include "doc/story/notes.hpp"
#include "doc/story/story.hpp"
#include "doc/story/table.hpp"
#include "doc/story/xref.hpp"

namespace velmora_doc::anchored {
BASE_JSON_DEFINE_CODEC(AnchorPosition);
BASE_JSON_DEFINE_CODEC(AnchoredObject);
}  // namespace velmora_doc::anchored

namespace velmora_doc::endnotes {
BASE_JSON_DEFINE_CODEC(EndnoteOptions);
BASE_JSON_DEFINE_CODEC(EditorialNote);
}  // namespace velmora_doc::endnotes

namespace velmora_doc::index {
BASE_JSON_DEFINE_CODEC(IndexRef);
BASE_JSON_DEFINE_CODEC(IndexSpec);
}  // namespace velmora_doc::index

namespace velmora_doc::notes {
BASE_JSON_DEFINE_CODEC(Footnote);
BASE_JSON_DEFINE_CODEC(NoteRule);
BASE_JSON_DEFINE_CODEC(FootnoteOptions);
}  // namespace velmora_doc::notes

namespace velmora_doc::xref {
BASE_JSON_DEFINE_CODEC(XrefFormat);
BASE_JSON_DEFINE_CODEC(CrossRef);
BASE_JSON_DEFINE_CODEC(TextAnchor);
}  // namespace velmora_doc::xref

namespace velmora_doc::table {
BASE_JSON_DEFINE_CODEC(CellStroke);
BASE_JSON_DEFINE_CODEC(Cell);
BASE_JSON_DEFINE_CODEC(AltFills);
BASE_JSON_DEFINE_CODEC(AltStrokes);
BASE_JSON_DEFINE_CODEC(TableOptions);
}  // namespace velmora_doc::table

namespace velmora_doc::story {

std::expected<ChunkedText, base::json::Error> ChunkedText::read_json(const base::json::Value& v,
                                                                     const base::json::ReadOptions&) {
    const auto* s = v.if_string();
    if (s == nullptr) return std::unexpected(base::json::invalid_type(v, "a string"));
    return ChunkedText(*s);
}

void ChunkedText::write_json(base::json::Writer& w, const ChunkedText& x) { w.string(x.str()); }

std::expected<base::json::Value, base::json::Error> ChunkedText::json_value(const ChunkedText& x) {
    return base::json::Value(x.str());
}

// The lists of story.hpp's extern templates.
namespace {
using Footnotes = ChunkedVec<base::Shared<notes::Footnote>>;
using TextAnchors = ChunkedVec<base::Shared<xref::TextAnchor>>;
using CrossRefs = ChunkedVec<base::Shared<xref::CrossRef>>;
using IndexRefs = ChunkedVec<base::Shared<index::IndexRef>>;
using AnchoredObjects = ChunkedVec<base::Shared<anchored::AnchoredObject>>;
using EditorialNotes = ChunkedVec<base::Shared<endnotes::EditorialNote>>;
}  // namespace

VELMORA_CHUNKED_VEC_JSON(ParaList);
VELMORA_CHUNKED_VEC_JSON(RunList);
VELMORA_CHUNKED_VEC_JSON(Footnotes);
VELMORA_CHUNKED_VEC_JSON(TextAnchors);
VELMORA_CHUNKED_VEC_JSON(CrossRefs);
VELMORA_CHUNKED_VEC_JSON(IndexRefs);
VELMORA_CHUNKED_VEC_JSON(AnchoredObjects);
VELMORA_CHUNKED_VEC_JSON(EditorialNotes);

}  // namespace velmora_doc::story
