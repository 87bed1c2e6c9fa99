// The chunked lists of a story, compiled once for every file that uses them
// (their JSON functions with the codecs, doc/codec/story.cpp).
#include "doc/story/anchored.hpp"
#include "doc/story/notes.hpp"
#include "doc/story/story.hpp"

namespace velmora_doc::story {

template class ChunkedVec<base::Shared<ParaFormat>, NamesTable>;
template class ChunkedVec<base::Shared<CharRun>, RunBytes>;
template class ChunkedVec<base::Shared<notes::Footnote>>;
template class ChunkedVec<base::Shared<xref::TextAnchor>>;
template class ChunkedVec<base::Shared<xref::CrossRef>>;
template class ChunkedVec<base::Shared<index::IndexRef>>;
template class ChunkedVec<base::Shared<anchored::AnchoredObject>>;
template class ChunkedVec<base::Shared<endnotes::EditorialNote>>;

}  // namespace velmora_doc::story
