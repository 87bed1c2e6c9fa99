#include "idml/export/exporter.hpp"

#include <fmt/format.h>

#include <limits>
#include <unordered_set>
#include <variant>

#include "base/zip/sink.hpp"
#include "base/zip/writer.hpp"
#include "idml/names.hpp"

namespace velmora_idml::export_ {

using velmora_color::swatch::SwatchValue;

Ex::Ex(const velmora_doc::Document& document, const IdmlExportOptions& export_options)
    : doc(document), options(export_options) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    next_id = document.next_id > kMax - 256 ? kMax : document.next_id + 256;
}

namespace {

std::string_view exporter_kind_word(const SwatchValue& value) {
    return std::visit(
        [](const auto& v) -> std::string_view {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, SwatchValue::None>) return "Swatch";
            else if constexpr (std::is_same_v<V, SwatchValue::Tint>) return "Tint";
            else if constexpr (std::is_same_v<V, SwatchValue::Gradient>) return "Gradient";
            else return "Color";
        },
        value.value);
}

}  // namespace

void Ex::assign_swatch_ids() {
    static constexpr std::pair<std::string_view, std::string_view> kReserved[] = {
        {"[None]", "Swatch/None"},
        {"[Paper]", "Color/Paper"},
        {"[Black]", "Color/Black"},
        {"[Registration]", "Color/Registration"},
    };
    std::unordered_set<std::string> taken;
    for (const auto& [name, id] : kReserved) {
        taken.emplace(id);
        swatch_ids.emplace(name, id);
    }
    for (const auto& swatch : *doc.swatches) {
        if (swatch_ids.contains(swatch.name)) continue;
        const std::string base =
            std::string(exporter_kind_word(swatch.value)) + "/" + names::escape_id(swatch.name);
        std::string candidate = base;
        for (std::uint64_t counter = 2; taken.contains(candidate); ++counter) {
            candidate = fmt::format("{} {}", base, counter);
        }
        taken.insert(candidate);
        swatch_ids.emplace(swatch.name, std::move(candidate));
    }
}

void Ex::link_frames() {
    for (const auto& entry : doc.stories) {
        const std::vector<velmora_doc::ids::ItemId>& frames = entry.value->frames;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            FrameLink link;
            if (i > 0) link.prev = frames[i - 1];
            if (i + 1 < frames.size()) link.next = frames[i + 1];
            frame_links.insert_or_assign(frames[i], link);
        }
    }
}

std::string Ex::sw(std::string_view name) const {
    const auto found = swatch_ids.find(std::string(name));
    return found != swatch_ids.end() ? found->second : std::string("Swatch/None");
}

std::string Ex::mint(std::string_view prefix) {
    if (next_id < std::numeric_limits<std::uint64_t>::max()) ++next_id;
    return std::string(prefix) + self_id(next_id);
}

std::string self_id(std::uint64_t id) { return fmt::format("u{:x}", id); }

xml::El pkg_root(std::string_view kind) {
    xml::El root("idPkg:" + std::string(kind));
    root.set("xmlns:idPkg", kPackagingNs);
    root.set("DOMVersion", kDomVersion);
    return root;
}

xml::El with_props(xml::El el, std::vector<xml::El> props) {
    if (props.empty()) return el;
    xml::El properties("Properties");
    for (xml::El& prop : props) properties.push(std::move(prop));
    el.children.insert(el.children.begin(), xml::Node(std::move(properties)));
    return el;
}

std::string part_text(const xml::El& root) {
    std::string out(kXmlDecl);
    root.write(out, 0);
    return out;
}

namespace {

constexpr std::string_view kExporterContainer =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">\n"
    "\t<rootfiles>\n"
    "\t\t<rootfile full-path=\"designmap.xml\" media-type=\"text/xml\"/>\n"
    "\t</rootfiles>\n"
    "</container>\n";

std::string exporter_package_error(const base::zip::Error& error) {
    return "cannot write the IDML package: " + error.text();
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> write_package(const PartList& parts) {
    base::zip::MemorySink sink;
    {
        base::zip::Writer zip(sink);
        if (auto added = zip.add("mimetype", kMimetype, {.method = base::zip::Method::Stored}); !added) {
            return std::unexpected(exporter_package_error(added.error()));
        }
        for (const auto& [name, text] : parts) {
            if (auto added = zip.add(name, std::string_view(text)); !added) {
                return std::unexpected(exporter_package_error(added.error()));
            }
        }
        if (auto finished = zip.finish(); !finished) {
            return std::unexpected(exporter_package_error(finished.error()));
        }
    }
    return std::move(sink).take();
}

namespace {

// The designmap as far as this exporter writes it: the root, the resource
// listings, the layers and the spread parts.
std::string exporter_designmap(Ex& ex, const PartList& parents, const PartList& spreads) {
    const velmora_doc::Document& doc = ex.doc;
    xml::El root("Document");
    root.set("xmlns:idPkg", kPackagingNs);
    root.set("DOMVersion", kDomVersion);
    root.set("Self", "d");
    std::string story_list;
    for (const auto& entry : doc.stories) {
        if (!story_list.empty()) story_list += ' ';
        story_list += self_id(entry.id);
    }
    root.set("StoryList", story_list);
    root.set("Name", doc.title + ".indd");
    root.set("ZeroPoint", "0 0");
    root.set("ActiveLayer", doc.layers->empty() ? std::string("n") : self_id(doc.layers->front().id));
    const auto listing = [&](std::string_view kind, std::string_view src) {
        xml::El el("idPkg:" + std::string(kind));
        el.set("src", src);
        root.push(std::move(el));
    };
    listing("Graphic", "Resources/Graphic.xml");
    listing("Fonts", "Resources/Fonts.xml");
    listing("Styles", "Resources/Styles.xml");
    listing("Preferences", "Resources/Preferences.xml");
    for (auto layer = doc.layers->rbegin(); layer != doc.layers->rend(); ++layer) {
        xml::El el("Layer");
        el.set("Self", self_id(layer->id));
        el.set("Name", layer->name);
        el.set("Visible", layer->visible);
        el.set("Locked", layer->locked);
        el.set("IgnoreWrap", layer->suppress_wrap_when_hidden);
        el.set("ShowGuides", layer->show_guides);
        el.set("LockGuides", false);
        el.set("UI", true);
        el.set("Expendable", true);
        el.set("Printable", layer->printable);
        xml::El color("LayerColor");
        if (auto name = names::layer_color_out(layer->color)) {
            color.set("type", "enumeration");
            color = std::move(color).text(*name);
        } else {
            color.set("type", "list");
            for (const std::uint8_t channel : layer->color) {
                xml::El item("ListItem");
                item.set("type", "double");
                color.push(std::move(item).text(names::num(channel)));
            }
        }
        std::vector<xml::El> props;
        props.push_back(std::move(color));
        root.push(with_props(std::move(el), std::move(props)));
    }
    for (const auto& [name, text] : parents) listing("MasterSpread", name);
    for (const auto& [name, text] : spreads) listing("Spread", name);
    return xml::document_with_pi(
        root, fmt::format("<?aid style=\"50\" type=\"document\" readerVersion=\"6.0\" featureSet=\"257\" "
                          "product=\"{}(1)\" ?>",
                          kDomVersion));
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> export_idml_with(const velmora_doc::Document& doc,
                                                                        const IdmlExportOptions& options) {
    Ex ex(doc, options);
    ex.assign_swatch_ids();
    ex.link_frames();
    PartList parents;
    for (const auto& spread : doc.parents) {
        xml::El el = ex.spread_common(*spread, true, 0);
        el.name = "MasterSpread";
        xml::El root = pkg_root("MasterSpread");
        root.push(std::move(el));
        parents.emplace_back(fmt::format("MasterSpreads/MasterSpread_{}.xml", self_id(spread->id)), part_text(root));
    }
    PartList spreads;
    std::uint64_t first_page = 0;
    for (const auto& spread : doc.spreads) {
        xml::El root = pkg_root("Spread");
        root.push(ex.spread_common(*spread, false, first_page));
        first_page += spread->pages.size();
        spreads.emplace_back(fmt::format("Spreads/Spread_{}.xml", self_id(spread->id)), part_text(root));
    }
    std::string graphic = ex.graphic_part();
    std::string designmap = exporter_designmap(ex, parents, spreads);
    PartList parts;
    parts.emplace_back("META-INF/container.xml", std::string(kExporterContainer));
    parts.emplace_back("designmap.xml", std::move(designmap));
    parts.emplace_back("Resources/Graphic.xml", std::move(graphic));
    parts.emplace_back("Resources/Fonts.xml", part_text(pkg_root("Fonts")));
    parts.emplace_back("Resources/Styles.xml", part_text(pkg_root("Styles")));
    parts.emplace_back("Resources/Preferences.xml", part_text(pkg_root("Preferences")));
    for (const auto* list : {&parents, &spreads}) {
        for (const auto& part : *list) parts.push_back(part);
    }
    return write_package(parts);
}

}  // namespace velmora_idml::export_
