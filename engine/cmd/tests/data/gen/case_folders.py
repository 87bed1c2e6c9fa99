# The family folder of each command case table: the tables follow the command folders.
import pathlib

FAMILY = {
    "anchored": "object",
    "arrange": "object",
    "articles": "interactive",
    "buttons_forms": "interactive",
    "captions": "place",
    "changes": "text",
    "colors": "style",
    "conditions": "text",
    "datamerge": "datamerge",
    "edit_menu": "object",
    "editorial": "text",
    "endnotes": "longdoc",
    "export_pptx": "file",
    "export_text": "file",
    "find_objects": "text",
    "find_structure": "text",
    "find_text": "text",
    "flex": "object",
    "fonts_in_document": "style",
    "footnotes": "longdoc",
    "gradients": "style",
    "guide_grids": "page",
    "guides": "page",
    "hyperlinks": "interactive",
    "idml_export": "file",
    "index": "longdoc",
    "inks": "style",
    "inspect": "file",
    "layers": "page",
    "links_stories": "place",
    "liquid": "page",
    "lists": "text",
    "math": "place",
    "objects": "object",
    "overrides": "page",
    "page_geometry": "page",
    "pages": "page",
    "paths": "object",
    "place_library": "place",
    "prefs": "file",
    "qr": "object",
    "reach": "object",
    "select_objects": "object",
    "selection_attrs": "text",
    "spelling": "text",
    "states": "interactive",
    "story_edits": "text",
    "stroke_styles": "style",
    "style_defs": "style",
    "style_objects": "style",
    "styles_apply": "style",
    "swatches": "style",
    "tables": "table",
    "text": "text",
    "threads_path_type": "text",
    "toc": "longdoc",
    "transforms": "object",
    "transitions": "interactive",
    "variables": "longdoc",
    "xml_structure": "interactive",
    "xrefs": "longdoc",
}


def family_of(stem):
    if stem in FAMILY:
        return FAMILY[stem]
    for prefix in sorted(FAMILY, key=len, reverse=True):
        if stem.startswith(prefix + "_"):
            return FAMILY[prefix]
    raise SystemExit(f"no command family for the case table {stem}")


def case_path(out, name):
    """Where the case table NAME ("pages.jsonl") lives under the cases folder OUT."""
    folder = pathlib.Path(out) / family_of(pathlib.Path(name).stem)
    folder.mkdir(parents=True, exist_ok=True)
    return folder / name
