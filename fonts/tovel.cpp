/*
 * Turns the embedded Japanese font files into records and offers them in package order or menu
 * order. The lists are built on first use, in a thread-safe way, and stay valid until the program
 * exits.
 */
#include "fonts/tovel.hpp"

#include <algorithm>

#include "fonts/embedded.hpp"

namespace velmora_fonts {

namespace {

std::vector<TovelFont> package_fonts() {
    std::vector<TovelFont> out;
    for (const embedded::File& f : embedded::japanese_files()) {
        out.push_back({std::string(f.family), std::string(f.style), {"Jpan"}, f.bytes});
    }
    return out;
}

}  // namespace

const std::vector<TovelFont>& tovel_fonts() {
    static const std::vector<TovelFont> fonts = package_fonts();
    return fonts;
}

const std::vector<TovelFont>& japanese_fonts() {
    static const std::vector<TovelFont> fonts = [] {
        std::vector<TovelFont> out;
        // Moving records out is harmless because package_fonts builds a new list per call; the
        // shared list of tovel_fonts is not touched.
        for (TovelFont& f : package_fonts()) {
            if (std::find(f.scripts.begin(), f.scripts.end(), "Jpan") != f.scripts.end()) out.push_back(std::move(f));
        }
        return out;
    }();
    return fonts;
}

const std::vector<TovelFont>& japanese_document_fonts() {
    static const std::vector<TovelFont> fonts = [] {
        std::vector<TovelFont> out = japanese_fonts();
        std::stable_sort(out.begin(), out.end(), [](const TovelFont& a, const TovelFont& b) {
            const auto key = [](const TovelFont& f) {
                // false sorts before true: Mincho Regular (false, false), Mincho Bold (false,
                // true), then other families. Ties keep package order.
                return std::pair{f.family.find("Mincho") == std::string::npos, f.style != "Regular"};
            };
            return key(a) < key(b);
        });
        return out;
    }();
    return fonts;
}

}  // namespace velmora_fonts
