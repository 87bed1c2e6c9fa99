// What the session keeps for placing content: the place cursor (a graphic
// loaded for the place-gun tool) and the open object library. The commands
// that fill and use them live in engine/cmd (file.hpp, library.hpp); the
// session only holds the records.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora_engine::cmd::file {

// A rectangle in points: x, y from the top-left corner, width, height.
struct CropBox {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;

    friend bool operator==(const CropBox&, const CropBox&) = default;
};

// A graphic loaded for the place-gun tool: the asset in the document that was
// active when it was loaded, its size in points and, for a PDF page, the box
// that shapes a frame made by a click or drag.
struct PlaceCursor {
    std::optional<CropBox> crop;
    std::uint64_t asset = 0;
    double natural_width = 0.0;
    double natural_height = 0.0;

    friend bool operator==(const PlaceCursor&, const PlaceCursor&) = default;
};

}  // namespace velmora_engine::cmd::file

namespace velmora_engine::cmd::library {

struct LibraryItem {
    std::string name;
    std::string description;
    // The item's snippet bytes in standard Base64, one line.
    std::string snippet;

    friend bool operator==(const LibraryItem&, const LibraryItem&) = default;
};

struct Library {
    std::vector<LibraryItem> items;
    // The file every change is written to; none for a library that lives
    // only in memory.
    std::optional<std::string> path;

    friend bool operator==(const Library&, const Library&) = default;
};

}  // namespace velmora_engine::cmd::library
